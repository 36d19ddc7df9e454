// State shared by the command loop and the scan thread of the card console.
#ifndef TOOLS_CONSOLESTATE_H
#define TOOLS_CONSOLESTATE_H

#include <stdint.h>

#include <atomic>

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

// Raises the calling thread to the highest priority of its scheduling policy.
void raise_thread_priority();

// Prints "> " and pushes it out: the prompt ends no line.
void print_prompt();

#endif
