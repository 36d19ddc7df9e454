// Cuts the bytes a card sends into reply and event frames.
//
// A byte-wise state machine that survives between reads, so a frame may span
// any number of reads, and whose results do not depend on where the reads cut
// the stream:
//  - a frame is accepted as soon as its last byte arrives (a reply is never
//    held back waiting for the byte after it);
//  - one 0xFF after a frame is a separator and is skipped;
//  - any other byte outside a frame is stray: it is dropped and the hunt for
//    the next frame start (0x80, 0x81, 0x40, 0x41) goes on. A run of stray
//    bytes gives one warning.
// Events are checked against their sequence counter CP; missing events are
// counted and reported, never dropped.
//
// A link that carries the card's bytes in records (TCP) says where each record
// ends (end_record). A frame may go on across records, but the hunt for a
// frame start can take a stray 0x40 for one, and a frame can lie about its
// length: either would swallow the records after it. So a frame still open at
// a record's end holds the next record back until that record has come whole:
// when the record is nothing but whole frames, the open frame is dropped as a
// loss of step and the record is read from its start; otherwise it is the rest
// of the open frame.
#ifndef HOSTLINK_CFRAMEPARSER_H
#define HOSTLINK_CFRAMEPARSER_H

#include <stddef.h>
#include <stdint.h>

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
    CFrameParser();

    // Back to the state of a fresh frame thread: idle, event sequence check reset.
    void reset();
    void feed(const uint8_t* data, size_t length, IFrameSink& sink);
    // The bytes fed so far end a record of the link.
    void end_record(IFrameSink& sink);
    // Stream offset of the next byte fed (bytes may have been dropped in between).
    void set_stream_offset(uint64_t offset) { m_stream_offset = offset; }
    // During on_reply and on_event: stream offset just after the frame's last byte.
    uint64_t get_frame_end() const { return m_frame_end; }

    uint32_t get_total_event_loss() const { return m_total_event_loss; }
    uint64_t get_stray_bytes() const { return m_stray_bytes; }
    uint64_t get_discarded_bytes() const { return m_discarded_bytes; }

private:
    enum State { IDLE, IN_FRAME };

    // Bytes held back past this are no record's (a record end went missing):
    // they are read as the rest of the open frame.
    static const size_t HOLD_LIMIT = 1u << 20;

    void parse(const uint8_t* data, size_t length, IFrameSink& sink);
    void hold(const uint8_t* data, size_t length, IFrameSink& sink);
    void release_held(bool drop_open_frame, IFrameSink& sink);
    void drop_open_frame(IFrameSink& sink);
    void start_frame(uint8_t cla);
    // Consumes bytes of the frame being read from data[i]; returns the new index.
    size_t take_frame_bytes(const uint8_t* data, size_t i, size_t length);
    void finish_frame(IFrameSink& sink);
    void check_sequence(uint8_t cp, IFrameSink& sink);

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

    bool m_holding = false;     // a frame was open at a record's end
    std::vector<uint8_t> m_held; // the next record's bytes so far
    uint64_t m_held_offset = 0;  // stream offset of the first held byte

    bool m_separator_allowed = false; // one 0xFF may follow an accepted frame
    bool m_lost = false;              // inside a run of stray bytes
    bool m_first_event = true;
    uint8_t m_last_cp = 0;
    uint32_t m_total_event_loss = 0;
    uint64_t m_stray_bytes = 0;
    uint64_t m_discarded_bytes = 0;
    uint64_t m_stream_offset = 0;
    uint64_t m_frame_end = 0;
};

#endif
