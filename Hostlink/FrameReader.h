// Reads the stream in step: each frame exactly as its header says.
//
// Only the bytes after a frame can put it in doubt, never the time its bytes
// take, a status word the card's table lacks, nor a CRC that does not match
// (the CRC is the caller's to check: a card may compute it another way). A
// frame is returned as soon as its last byte came (the parser gives it when
// the next byte agrees or the read ends, never later), and kept until the
// bytes after it agree: a frame start, or one 0xFF and then a frame start.
// Any other byte there refutes it: it was a false start or a lying length,
// and its bytes from the second on go to the hunt.
#ifndef HOSTLINK_FRAMEREADER_H
#define HOSTLINK_FRAMEREADER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "FrameFormat.h"

class FrameReader {
public:
    enum Outcome {
        TAKEN,   // the bytes are part of the stream in step
        FRAME,   // a frame is whole: frame() holds it
        REFUTED, // the step is refuted: refuted_bytes() from refuted_at() go to the hunt
    };

    void reset();
    // After a frame the hunt took, one 0xFF may follow it as a separator.
    void allow_separator(bool allowed) { m_follow = allowed ? AFTER_HUNT : NONE; }
    // Reads from data[0] (stream offset `at`) and stops after a frame or a
    // refutation; `taken` is how many bytes it used.
    Outcome read(const uint8_t* data, size_t length, uint64_t at, size_t& taken);

    FrameFormat::RawFrame& frame() { return m_frame; }
    // After REFUTED: the bytes from the refuted frame's second byte up to and
    // including the byte that refuted it, their stream offset, and where the
    // bytes given as frames end among them.
    std::vector<uint8_t>& refuted_bytes() { return m_refuted; }
    uint64_t refuted_at() const { return m_refuted_at; }
    uint64_t delivered_until() const { return m_delivered_until; }
    // True when a frame is open whose first byte came before `begun_before`
    // and whose header says it ends after `end`.
    bool open_runs_past(uint64_t begun_before, uint64_t end) const
    {
        return m_open && m_pos >= m_header_size && m_frame.start < begun_before && m_frame.start + m_size > end;
    }
    // The open frame is no frame: its bytes from the second on go to the
    // hunt (refuted_bytes, refuted_at); none of them was given.
    void refute_open();
    bool frame_open() const { return m_open; }
    // The open frame once its header is read (its start and header), or null.
    const FrameFormat::RawFrame* open_header() const { return m_open && m_pos >= m_header_size ? &m_frame : nullptr; }
    // True while a frame is open or the last one waits for what follows it.
    bool holds_bytes() const { return m_open || m_follow == AFTER_FRAME || m_follow == AFTER_SEPARATOR; }
    // Stream offset of the first byte the reader still holds.
    uint64_t held_from() const { return m_open ? m_frame.start : m_last_start; }

private:
    enum Follow { NONE, AFTER_FRAME, AFTER_SEPARATOR, AFTER_HUNT };

    void start(uint8_t cla, uint64_t at);
    size_t take_bytes(const uint8_t* data, size_t length);
    Outcome complete(uint64_t end);
    Outcome refute_last(uint8_t b, uint64_t at);

    bool m_open = false;
    size_t m_pos = 0; // bytes of the open frame read so far
    size_t m_size = 0;
    size_t m_header_size = 0;
    uint8_t m_crc_bytes[2] = {};
    FrameFormat::RawFrame m_frame;

    // The last frame given, until the bytes after it agree.
    Follow m_follow = NONE;
    std::vector<uint8_t> m_last;
    uint64_t m_last_start = 0;

    std::vector<uint8_t> m_refuted;
    uint64_t m_refuted_at = 0;
    uint64_t m_delivered_until = 0;
};

#endif
