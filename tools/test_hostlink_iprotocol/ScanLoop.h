// The scan thread of the card console: polls the client and traces what the
// card sends.
#ifndef TOOLS_SCANLOOP_H
#define TOOLS_SCANLOOP_H

#include <stdint.h>

#include <vector>

#include "CFrameParser.h"

// Breaks of the events' sequence counter (CP).
class SequenceCheck {
public:
    enum Result { NoBreak = -1, BreakAfterWrap = 0, BreakInRun = 1 };
    // Checks one CP against the previous one, then remembers it. After 0xFF
    // only 0 may follow; otherwise the previous plus one, once started.
    Result check(uint8_t cp);
    uint8_t last() const { return m_last; }

private:
    uint8_t m_last = 0;
    bool m_started = false;
};

// Shows replies the card sent: their count, then each one when reply
// tracing is on, a prompt after each one that reports success.
void trace_replies(const std::vector<ReplyFramePtr>& replies);

// Body of the scan thread; runs while scan_thread_stop is clear.
void scan_loop();

#endif
