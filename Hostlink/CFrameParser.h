// Cuts the bytes a card sends into reply and event frames.
//
// A byte-wise state machine that survives between reads and records, so a
// frame may span any number of them. In step (from the start, and once it
// found its step again) it takes every frame as its header says:
//  - a frame is accepted as soon as its last byte arrives (a reply is never
//    held back waiting for the byte after it);
//  - one 0xFF after a frame is a separator and is skipped;
//  - any other byte where a frame should start is stray: the stream lost step.
// So a stream of whole frames gives exactly its frames, in order, wherever
// reads and records cut it: where they cut is never evidence in step.
//
// Out of step the parser hunts, and what the bytes say decides:
//  - bytes up to a frame start (0x80, 0x81, 0x40, 0x41) are stray; a run of
//    stray bytes gives one warning;
//  - a frame found by the hunt is taken only when it passes the checks: a
//    status word a card sends (a reply's from the status table, an event's
//    0xA000 or 0x8001) and, where it has one, the CRC of its bytes. One that
//    fails is stray from its first byte, and the hunt reads on after it;
//  - while such a frame is open, every later frame start inside it is a
//    challenger: one that passes the same checks and is confirmed by what
//    follows it (the header of a frame that passes, a record's end, a silence
//    of STALE_MS) shows the open frame to be a false start or a lying length:
//    it is dropped as stray and parsing goes on from the challenger;
//  - after CHECKED_FRAMES frames in a row passed, the parser is in step again.
// A frame in step is open to challengers too when its header is none a card
// sends (from its second byte), or when its first byte came STALE_MS ago
// (from the bytes that came after that): a lying length that followed a whole
// frame costs no frame sent that long after it. A frame in step with such a
// header or a CRC that does not match is still taken, and the frames after
// it are checked.
//
// So after damage (stray bytes, a false start, a lying length) every frame
// that starts at least 68 KiB after the damage's last byte (a frame that
// starts inside the damage spans at most 65,544 bytes), or comes at least
// one second after it, is found: unless it fails the checks itself, or the
// card's DATA hold a passing header exactly where a lying length ends (a
// false frame there is taken in step).
//
// Events are checked against their sequence counter CP; missing events are
// counted and reported, never dropped.
#ifndef HOSTLINK_CFRAMEPARSER_H
#define HOSTLINK_CFRAMEPARSER_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "IProtocol.h"

typedef boost::shared_ptr<IProtocol::REPLY_FRAME> ReplyFramePtr;
typedef boost::shared_ptr<IProtocol::EVENT_FRAME> EventFramePtr;

// Receives what the parser finds, in stream order.
class IFrameSink {
public:
    virtual ~IFrameSink() = default;
    virtual void on_reply(const ReplyFramePtr& frame) = 0;
    virtual void on_event(const EventFramePtr& frame) = 0;
    // One line of text, without its line end.
    virtual void on_warning(const std::string& line) = 0;
    // While true the parser drops every byte it is given (card mode 3); asked
    // before each read and after each reply.
    virtual bool discarding() = 0;
};

class CFrameParser {
public:
    // An open frame whose first byte came this long ago (milliseconds) may
    // give way to frames that came after.
    static const uint32_t STALE_MS = 500;
    // Frames in a row that must pass the checks before lengths are trusted again.
    static const unsigned CHECKED_FRAMES = 2;

    CFrameParser();

    // Back to the state of a fresh frame thread: in step, idle, event sequence check reset.
    void reset();
    // The time (milliseconds of a steady clock) at which the bytes fed next
    // arrived, or at which idle is called.
    void set_time(uint64_t milliseconds) { m_now = milliseconds; }
    void feed(const uint8_t* data, size_t length, IFrameSink& sink);
    // The bytes fed so far end a record of the link.
    void end_record(IFrameSink& sink);
    // No bytes came up to the time set: a frame found by the hunt that waits
    // for what follows it is confirmed by a silence of STALE_MS.
    void idle(IFrameSink& sink);
    // Stream offset of the next byte fed (bytes may have been dropped in between).
    void set_stream_offset(uint64_t offset) { m_stream_offset = offset; }
    // During on_reply and on_event: stream offset just after the frame's last byte.
    uint64_t get_frame_end() const { return m_frame_end; }

    uint32_t get_total_event_loss() const { return m_total_event_loss; }
    uint64_t get_stray_bytes() const { return m_stray_bytes; }
    uint64_t get_discarded_bytes() const { return m_discarded_bytes; }

private:
    enum State { IDLE, IN_FRAME };
    // What the bytes say of a frame start or of a challenger.
    enum Verdict { REFUTED, UNDECIDED, CONFIRMED };
    struct Shape {
        bool crc = false;
        size_t size = 0; // header, DATA and CRC
    };

    // CRC bytes computed for the challengers of one open frame: past this
    // (bytes built to make every position a long challenger) the frame is
    // left to end as its length says.
    static const size_t CHALLENGE_WORK_LIMIT = 1u << 20;

    void consume(const uint8_t* data, size_t length, uint64_t at, IFrameSink& sink);
    void replay(IFrameSink& sink);
    size_t step(const uint8_t* data, size_t length, uint64_t at, IFrameSink& sink);
    size_t frame_step(const uint8_t* data, size_t length, uint64_t at, IFrameSink& sink);
    void stray_byte(IFrameSink& sink);
    void lose_step();
    void doubt_frame();
    void start_frame(uint8_t cla, uint64_t at);
    // Consumes bytes of the open frame, stopping after its header and after
    // its last byte; returns how many it took.
    size_t take_frame_bytes(const uint8_t* data, size_t length);
    void complete_frame(IFrameSink& sink);
    void reject_header(IFrameSink& sink);
    void give_up_frame(uint64_t resume, IFrameSink& sink);
    void finish_frame(IFrameSink& sink);
    void check_sequence(uint8_t cp, IFrameSink& sink);

    // The open frame's bytes, by index from its first byte (below m_pos).
    uint8_t byte_at(size_t i) const;
    std::vector<uint8_t> bytes_between(size_t from, size_t to) const;
    bool crc_matches(size_t from, size_t size) const;
    size_t frame_size() const;
    Verdict shape_at(size_t i, Shape& shape) const;

    void start_challenge(uint64_t from);
    void challenge(IFrameSink& sink);
    Verdict judge(size_t i);
    Verdict judge_what_follows(size_t end) const;
    bool challenger_waits(uint64_t before);
    bool is_record_end(uint64_t offset) const;

    State m_state = IDLE;
    bool m_event = false;
    bool m_crc = false;
    size_t m_header_size = 0; // 5 for a reply, 7 for an event
    uint8_t m_header[7] = {};
    size_t m_pos = 0;         // bytes of the current frame read so far
    uint16_t m_len = 0;
    uint8_t m_crc_bytes[2] = {};
    std::vector<uint8_t> m_data;
    uint64_t m_frame_start = 0; // stream offset of the open frame's first byte
    uint64_t m_frame_time = 0;  // when its first byte came

    bool m_hunting = false;  // out of step: frames must pass the checks
    unsigned m_passed = 0;   // frames in a row that passed them
    bool m_checked = false;  // the open frame was found by the hunt

    bool m_challenging = false;
    uint64_t m_scan = 0;          // stream offset of the challenger being judged
    int m_scan_crc = -1;          // its CRC verdict once computed
    size_t m_challenge_work = 0;
    bool m_silent = false;        // judging during a silence of STALE_MS
    std::deque<uint64_t> m_record_ends; // inside the open frame, while challenged

    // Bytes to parse again, from stream offset m_replay_at, before the rest.
    std::vector<uint8_t> m_replay;
    uint64_t m_replay_at = 0;

    bool m_separator_allowed = false; // one 0xFF may follow an accepted frame
    bool m_lost = false;              // inside a run of stray bytes
    bool m_first_event = true;
    uint8_t m_last_cp = 0;
    uint32_t m_total_event_loss = 0;
    uint64_t m_stray_bytes = 0;
    uint64_t m_discarded_bytes = 0;
    uint64_t m_stream_offset = 0;
    uint64_t m_frame_end = 0;
    uint64_t m_now = 0;
    uint64_t m_last_bytes = 0; // when bytes last came
};

#endif
