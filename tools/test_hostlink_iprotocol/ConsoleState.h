// State shared by the command loop and the scan thread of the card console.
#ifndef TOOLS_CONSOLESTATE_H
#define TOOLS_CONSOLESTATE_H

#include <stdint.h>

#include <atomic>
#include <mutex>

#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

#include "CHostlink.h"

extern CHostlink* phostlink;
extern boost::shared_ptr<boost::thread> scan_thread;

// Written by one thread and read by the other.
extern std::atomic<uint8_t> scan_thread_stop;
extern std::atomic<uint8_t> trace_reply_on;
extern std::atomic<uint8_t> trace_event_on;
extern std::atomic<uint8_t> trace_fip_on;
extern std::atomic<uint8_t> trace_last_event;

// Held by the command loop from the start of a request until its answer is
// shown. The request takes its answer off the client's reply queue, so the
// scan thread reads that queue only while it can take this gate: every
// reply is then shown once, the answer by the command loop and any other
// (a late one) by the scan thread.
extern std::mutex request_gate;

// Raises the calling thread to the highest priority of its scheduling policy.
void raise_thread_priority();

// Prints "> " and pushes it out: the prompt ends no line.
void print_prompt();

#endif
