// Cuts the bytes a card sends into reply and event frames.
//
// Two readers, one at a time, each in a file of its own:
//  - in step (from the start, and once found again) FrameReader takes every
//    frame as its header says, wherever reads and records cut the stream.
//    Only the byte after a frame can refute it: one that starts no frame (one
//    0xFF between frames is a separator). A frame whose next byte came in the
//    same read is given only once that byte agrees; refuted there, it is no
//    frame and is not given. A frame that ends a read is given at its end.
//    Neither the time a frame's bytes
//    take, nor a status word outside the card's table, nor a CRC that does
//    not match (the caller's to check) puts a frame in step in doubt, so a
//    stream whole by its headers gives exactly its frames, in order;
//  - once the step is refuted, FrameHunt reads the refuted frame's bytes again
//    from its second byte on, and what follows, and takes only frames that
//    its checks confirm until the stream is in step again.
// Time decides nothing in step. In the hunt, a silence of QUIET_MS confirms a
// frame that waits only for what follows it (a link left quiet after a lie).
//
// A frame given never overlaps one given before. Which replies may answer a
// request (frame_may_answer) follows one
// rule: a reply answers only when no reading of the bytes the card could
// have sent puts anything else there. Damage (a byte where no frame can
// start, bytes the link dropped) shows where the stream went wrong, not how:
// a frame begun at or before that byte may have lost its header or had its
// length changed, and may run a whole frame's length past it. So no reply
// that starts within LOOK_BACK bytes after the last byte that showed damage
// answers, unless a request written after that byte got no reply within its
// time-out (reply_overdue): the card had ended every frame begun before it.
// Past that, the readings a hunt left standing are followed in step until
// bytes or an unanswered request refute them, or they meet the reading in
// step (StandingReadings): until then no reply answers. A request left
// unanswered also drops the readings that read no reply of the card's table
// all through its time-out, and so does the reading in step when it was in
// step all through it (a chain of lies that answers nothing): the frame it
// has open is no frame. One answered by a reply in doubt (a status word
// outside the table, read where the stream may be out of step) makes the
// frame the reading in step has open no frame (reply_in_doubt): a chain of
// lies that answers every request never goes unanswered. Bytes the link
// dropped cut a frame that ends within LOOK_BACK after them, where the
// card's next frame starts at an offset nothing read shows: every usual
// frame start there begins a reading followed as those above, so a reading
// found inside DATA made of frames answers nothing while the card's own may
// stand.
//
// After damage (bytes that start no frame, a false start, a length that
// lies), every frame that starts 68 KiB after it is found, in order. Frames
// before that may be lost: a frame the hunt meets whose DATA holds frames
// confirmed first, or which gives way to the frames inside it. A length that
// lies in step holds the frames after it until its claimed end has come (at
// most 65,544 bytes). When the byte at its end starts a frame, the lie is
// taken as a frame, and when that frame lies in another's DATA it is a lie
// too; a lie given (there, or at the end of a read) held the frames inside
// it as its DATA: they are not given again, nor is one that runs past it. When
// DATA is made of frames, a reading may land inside it and take its frames,
// and the one cut at the end of that DATA may read as such a lie: then the
// frames that start 132 KiB after the damage are found.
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

#include "FrameFormat.h"
#include "FrameHunt.h"
#include "FrameReader.h"
#include "IProtocol.h"
#include "StandingReadings.h"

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
    // before each read and after each frame.
    virtual bool discarding() = 0;
};

class CFrameParser : private FrameHunt::Output {
public:
    // A silence this long (milliseconds) confirms a frame the hunt found
    // that waits only for what follows it.
    static const uint32_t QUIET_MS = 500;

    CFrameParser();

    // Back to the state of a fresh frame thread: in step, idle, event sequence check reset.
    void reset();
    // The time (milliseconds of a steady clock) at which the bytes fed next
    // arrived, or at which idle is called.
    void set_time(uint64_t milliseconds) { m_now = milliseconds; }
    // One read of the link: what one feed brings, or what comes between
    // begin_read and end_read (feeds and record ends). A frame read in step
    // whose next byte came in the same read is given only when that byte
    // starts a frame (or is the one 0xFF before a frame start); a frame that
    // ends a read is given at its end.
    void feed(const uint8_t* data, size_t length, IFrameSink& sink);
    void begin_read() { m_in_read = true; }
    void end_read(IFrameSink& sink);
    // The bytes fed so far end a record of the link.
    void end_record(IFrameSink& sink);
    // No bytes came up to the time set.
    void idle(IFrameSink& sink);
    // Stream offset of the next byte fed. Bytes the link dropped before it
    // (an offset past the expected one) are damage: the hunt starts there,
    // no reply up to a frame's length after it answers a request, and every
    // usual frame start up to there begins a reading that contests the one
    // the hunt finds.
    void set_stream_offset(uint64_t offset);
    // A request written once the stream had reached `written_after` got no
    // reply while it grew to `received_end`. The card answers every request
    // within its time-out, after the frames it had begun: a frame begun
    // before `written_after` ended before `received_end`, whatever its length
    // said. So a reply from there on lies in no such frame, and a frame read
    // in step that began before and claims to run past is no frame: the hunt
    // reads its bytes again. Its reply, of a status word of the table, came
    // in there too: a reading in step all through it that read none is
    // false, and its open frame is no frame either.
    void reply_overdue(uint64_t written_after, uint64_t received_end, IFrameSink& sink);
    // A reply that answered a request, starting at `reply_start`, was in
    // doubt (frame_in_doubt): the card never sends it, so the reading in
    // step that gave it may be a chain of lies, which no request left
    // unanswered would ever end (each of its replies answers one). While
    // that reading goes on, the frame it has open is no frame: the hunt
    // reads its bytes again, as after damage where it began.
    void reply_in_doubt(uint64_t reply_start, IFrameSink& sink);
    // During on_reply and on_event: stream offsets of the frame's first byte
    // and just after its last.
    uint64_t get_frame_start() const { return m_frame_start; }
    uint64_t get_frame_end() const { return m_frame_end; }
    // During on_reply: no other reading of the frame's bytes stands, so the
    // frame may answer a request. A frame that another reading may claim is
    // given, but answers nothing: a guess is never an answer.
    bool frame_may_answer() const { return m_frame_may_answer; }
    // During on_reply: a reply whose status word is outside the card's table
    // (a card never sends one) read where the stream may be out of step: the
    // frame given before it was not an event with a status word the card
    // sends as a matter of course.
    bool frame_in_doubt() const { return m_frame_in_doubt; }

    uint32_t get_total_event_loss() const { return m_total_event_loss; }
    // Stream offset where the window of the last damage ends (0: none yet):
    // no reply that starts before it answers.
    uint64_t damage_window_end() const { return m_blind_until; }
    uint64_t get_stray_bytes() const { return m_hunt.get_stray_bytes(); }

private:
    // Bytes to parse again (a refuted frame's, or those the hunt hands back),
    // before anything that came after them.
    struct Input {
        std::vector<uint8_t> bytes;
        uint64_t at = 0;
        std::vector<uint64_t> record_ends;
        size_t done = 0;
        size_t next_end = 0;
    };

    bool parse_inputs();
    size_t parse(const uint8_t* data, size_t length, uint64_t at);
    size_t read_in_step(const uint8_t* data, size_t length, uint64_t at);
    size_t read_in_hunt(const uint8_t* data, size_t length);
    void note_record_end(uint64_t offset);
    void enter_hunt(uint64_t caught_up);
    void refute_open_frame();
    bool read_reply_since(uint64_t offset) const;
    void open_window(uint64_t damage);
    void begin_hunt(uint64_t at, uint64_t delivered_until, uint64_t caught_up, bool lost);
    void keep_recent(const uint8_t* data, size_t length, uint64_t at);
    void look_back(uint64_t before, uint64_t hunt_at);
    void leave_hunt_if_in_step();

    bool hunt_frame(FrameFormat::RawFrame& frame) override;
    void hunt_lost() override;
    void hunt_stray(uint64_t offset) override { open_window(offset); }
    void hunt_letting_go(const uint8_t* bytes, size_t length, uint64_t at) override;
    void deliver(FrameFormat::RawFrame& frame);
    bool may_answer(const FrameFormat::RawFrame& frame);
    void give_frame(FrameFormat::RawFrame& frame, bool may_answer);
    void hold(FrameFormat::RawFrame& frame);
    void give_held();
    void settle();
    void check_sequence(uint8_t cp);

    IFrameSink* m_sink = nullptr;
    FrameReader m_reader;
    FrameHunt m_hunt;
    StandingReadings m_standing; // other readings followed in step after a hunt
    // Damage window: a frame begun at or before m_blind_from (the last byte
    // that showed damage) may not be what its header said, and may run to
    // m_blind_until; no reply that starts before that answers.
    uint64_t m_blind_from = 0;
    uint64_t m_blind_until = 0;
    // The bytes read in step since the last hunt, the last LOOK_BACK of them.
    static const size_t LOOK_BACK = FrameFormat::MAX_HEADER + 0xFFFF + 2;
    std::vector<uint8_t> m_recent;
    uint64_t m_recent_at = 0;
    bool m_hunting = false;
    bool m_given = false; // a frame was given since the last check
    std::deque<Input> m_inputs; // the last is parsed first
    std::deque<uint64_t> m_step_record_ends;  // among the bytes the reader holds

    bool m_first_event = true;
    uint8_t m_last_cp = 0;
    uint32_t m_total_event_loss = 0;
    bool m_offset_known = false;
    uint64_t m_stream_offset = 0;
    uint64_t m_frame_start = 0;
    uint64_t m_frame_end = 0;
    bool m_frame_may_answer = false;
    bool m_frame_in_doubt = false;
    bool m_after_usual_event = false; // the last frame given was an event with a usual header
    uint64_t m_step_since = 0;        // where the reading in step began
    // Just after the start of the last reply given with a status word of
    // the table (0: none).
    uint64_t m_table_reply_after = 0;
    uint64_t m_given_end = 0; // just after the last byte of the frames given
    // The frame read in step last, until the byte after it comes in the same
    // read or the read ends.
    FrameFormat::RawFrame m_held;
    bool m_holding = false;
    bool m_held_may_answer = false;
    bool m_in_read = false;
    uint64_t m_now = 0;
    uint64_t m_last_bytes = 0; // when bytes last came
};

#endif
