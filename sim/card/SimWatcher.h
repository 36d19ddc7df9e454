// The watcher mode of the simulated card: the registers of a watcher board
// (2 speed, 3 scan, 4 trigger) and, while the scan runs, a stream of card
// event records carrying the 0xC0 frame records of a simulated bus, at the
// rate the test sets, with counting CP and the card's CRC setting. The frames
// are those of a healthy bus carrying that rate, dated by the wall clock from
// the scan's start. Faults on
// demand: an overflow status, an event cut at any byte, garbage, a dropped
// connection.
//
// The stream runs on a thread of its own from the write of 4 to the scan
// register until the write of 0 (or the frame limit, or destruction).
#ifndef SIM_CARD_SIMWATCHER_H
#define SIM_CARD_SIMWATCHER_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "SimBusFrames.h"
#include "SimCard.h"

namespace simcard {

class SimWatcher {
public:
    static const uint8_t REG_SPEED = 2;
    static const uint8_t REG_SCAN = 3;
    static const uint8_t REG_TRIGGER = 4;
    static const uint8_t EVENT_ID = 1;
    static const size_t DEFAULT_LOG_LIMIT = 100000;

    // Plugs the watcher board into the card; speed_code 0 to 3 (other values
    // leave the speed register undetermined).
    explicit SimWatcher(SimCard& card, uint8_t speed_code = 1);
    ~SimWatcher();
    SimWatcher(const SimWatcher&) = delete;
    SimWatcher& operator=(const SimWatcher&) = delete;

    // Frames per second while scanning, and frames carried by each event.
    void set_rate(uint32_t frames_per_second);
    void set_frames_per_event(unsigned frames);
    // The stream ends by itself after this many frames in all (0: no end).
    void set_frame_limit(uint64_t frames);

    bool scanning() const { return m_scanning; }
    bool wait_for_scanning(bool on, std::chrono::milliseconds timeout);
    bool wait_for_frames(uint64_t frames, std::chrono::milliseconds timeout);
    uint64_t frames_sent();
    // The event frames sent, oldest first (the newest DEFAULT_LOG_LIMIT).
    std::vector<Bytes> events_sent();

    // The next event carries the FIFO overflow status word.
    void overflow_next_event();
    // Sends an event whose frame stops after `at` bytes, then goes on.
    void send_cut_event(size_t at);
    void send_garbage(const Bytes& bytes);
    void drop_connection();

private:
    void on_write(uint8_t id, const Bytes& value);
    void start_stream();
    void stop_stream();
    void stream();
    Bytes next_event_data(unsigned frames);

    SimCard& m_card;
    std::mutex m_bus_mutex; // the stream thread and send_cut_event share the bus
    SimBusFrames m_bus;
    std::atomic<bool> m_scanning{false};
    std::thread m_thread;

    std::mutex m_mutex; // guards what follows
    std::condition_variable m_cond;
    uint32_t m_rate = 1000;
    unsigned m_per_event = 8;
    uint64_t m_limit = 0;
    uint64_t m_sent = 0;
    bool m_overflow_next = false;
    std::deque<Bytes> m_log;
};

} // namespace simcard

#endif
