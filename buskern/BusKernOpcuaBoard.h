// The gateway's reads of its board, made on a thread of their own, so that
// a board that stops answering (its link open, nothing coming back) never
// holds the server's passes longer than a bound: the server waits for a
// read at most kPatience, and not at all while the board does not answer.
// While nothing is asked, the thread asks the board its present list a few
// times a second, so that a board that does not answer shows even when no
// client reads from it.
//
// The thread only reads: it asks the board through the network core and
// keeps each answer in its own buffers, and touches nothing of the session's
// run-time context. Writes, messages and methods stay on the server's thread.
#ifndef BUSKERN_BUSKERNOPCUABOARD_H
#define BUSKERN_BUSKERNOPCUABOARD_H

#include "BusKernTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace buskern {
namespace opcua {

class BoardReader {
public:
    // Bytes of a consumed variable's read: PDU type and length, then the data.
    static constexpr size_t kReadSize = 131;
    static constexpr size_t kDataOffset = 2;
    // How long a read may keep the server waiting (a read that gives up
    // makes the board count as not answering until it answers again), and
    // how long any request may go unanswered before the board counts as not
    // answering.
    static constexpr std::chrono::milliseconds kPatience{500};
    static constexpr std::chrono::milliseconds kSilentAfter{1000};
    // How often an idle board is asked whether it answers.
    static constexpr std::chrono::milliseconds kProbePeriod{250};

    enum class Outcome {
        Read,    // the network core answered `code` to a read made after the ask
        Silent,  // the board does not answer: nothing was read
    };

    explicit BoardReader(buskern_device_handle session);
    ~BoardReader();
    BoardReader(const BoardReader&) = delete;
    BoardReader& operator=(const BoardReader&) = delete;

    // False when the thread cannot be made.
    bool start();
    // Ends the thread; waits for the board's answer to the request in
    // progress, which the link bounds.
    void stop();

    // Reads the consumed variable into `data` (kReadSize bytes).
    Outcome read(uint16_t identifier, uint8_t* data, QDX_ERROR_CODE* code);
    // True while the board does not answer: its last request got no answer,
    // one has waited longer than kSilentAfter, or a read gave up waiting
    // since the board last answered.
    bool silent();
    // The same without the reads that gave up: what the program is told, so
    // that one slow answer on a loaded machine does not tell it the board
    // has stopped.
    bool unanswered();

private:
    using Clock = std::chrono::steady_clock;
    struct Slot {
        uint64_t asked = 0;  // reads asked so far
        uint64_t done = 0;   // the ask the last finished read served
        bool queued = false;
        QDX_ERROR_CODE code = 0;
        uint8_t data[kReadSize] = {};
    };

    void loop();
    void serveNext(std::unique_lock<std::mutex>& lock);
    bool silentLocked(Clock::time_point now) const;
    bool unansweredLocked(Clock::time_point now) const;

    const buskern_device_handle session_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable answered_;
    std::map<uint16_t, Slot> slots_;
    std::deque<uint16_t> queue_;
    bool stopping_ = false;
    bool inCall_ = false;
    Clock::time_point callSince_;
    Clock::time_point lastCallEnd_;
    bool unanswered_ = false;
    bool gaveUp_ = false;
    std::thread thread_;
};

} // namespace opcua
} // namespace buskern

#endif
