/*
 * Defines the state that the console's command loop and scan thread share, plus two helpers that
 * both threads call.
 */
#include "ConsoleState.h"

#include <pthread.h>
#include <sched.h>
#include <stdio.h>

CHostlink* phostlink = nullptr;
boost::shared_ptr<boost::thread> scan_thread;

// Starts at 1, so nothing counts as running until scanIPROTOCOLFRAME clears the flag and starts
// the thread; stop_scan_thread then skips the join.
std::atomic<uint8_t> scan_thread_stop{1};
std::atomic<uint8_t> trace_reply_on{0};
std::atomic<uint8_t> trace_event_on{0};
std::atomic<uint8_t> trace_fip_on{0};
std::atomic<uint8_t> trace_last_event{0};
std::mutex request_gate;

void raise_thread_priority()
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return;
    param.sched_priority = sched_get_priority_max(policy);
    // Without the right to raise it, the thread keeps its priority.
    pthread_setschedparam(pthread_self(), policy, &param);
}

void print_prompt()
{
    printf("> ");
    fflush(stdout);
}
