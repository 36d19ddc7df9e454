/*
 * Reads the stream frame by frame as each header says, and keeps the last whole frame until the
 * bytes after it agree. Between frames read() judges one byte at a time: a frame start opens a
 * frame (start), one 0xFF after a frame passes as a separator, and any other byte refutes the last
 * frame (refute_last). While a frame is open, take_bytes copies as many bytes as the frame still
 * needs, and complete() closes it and copies its bytes to m_last. m_open, m_follow and m_pos carry
 * the state from call to call, so after REFUTED the caller must take refuted_bytes() before the
 * next read.
 */
#include "FrameReader.h"

#include <algorithm>

using namespace FrameFormat;

void FrameReader::reset()
{
    // After a reset no frame waits and no separator is allowed, so the next byte is either a frame
    // start or a refutation with only itself to give back.
    m_open = false;
    m_follow = NONE;
    m_last.clear();
    m_frame.data.clear();
}

// An open frame takes many bytes per call; outside a frame exactly one byte is used, so `taken` is
// 1.
FrameReader::Outcome FrameReader::read(const uint8_t* data, size_t length, uint64_t at, size_t& taken)
{
    if (m_open) {
        taken = take_bytes(data, length);
        if (m_pos >= m_header_size && m_pos == m_size)
            return complete(at + taken);
        return TAKEN;
    }
    taken = 1;
    const uint8_t b = data[0];
    if (is_frame_start(b)) {
        start(b, at);
        return TAKEN;
    }
    // Only one 0xFF may pass. AFTER_FRAME becomes AFTER_SEPARATOR and AFTER_HUNT becomes NONE, so
    // a second 0xFF in a row reaches refute_last.
    if (b == 0xFF && (m_follow == AFTER_FRAME || m_follow == AFTER_HUNT)) {
        m_follow = m_follow == AFTER_FRAME ? AFTER_SEPARATOR : NONE;
        return TAKEN;
    }
    return refute_last(b, at);
}

// A frame start confirms the frame kept before it, which is why m_last is cleared. m_size stays at
// the header size until the header is whole, and m_pos starts at 1 because `cla` is the first
// byte.
void FrameReader::start(uint8_t cla, uint64_t at)
{
    m_follow = NONE;
    m_last.clear();
    m_open = true;
    m_frame.header[0] = cla;
    m_frame.data.clear();
    m_frame.start = at;
    m_header_size = header_size(cla);
    m_size = m_header_size;
    m_pos = 1;
}

// Takes bytes of the open frame, stopping after its last one.
size_t FrameReader::take_bytes(const uint8_t* data, size_t length)
{
    size_t i = 0;
    while (i < length && (m_pos < m_header_size || m_pos < m_size)) {
        if (m_pos < m_header_size) {
            m_frame.header[m_pos++] = data[i++];
            if (m_pos == m_header_size) {
                // Only the whole header gives the frame's size; DATA is reserved at once so the
                // inserts below do not reallocate.
                m_size = frame_size(m_frame.header);
                m_frame.data.reserve(m_size - m_header_size);
            }
            continue;
        }
        // A frame with a CRC ends in its two CRC bytes, so DATA stops two bytes before m_size.
        const size_t data_end = m_size - (has_crc(m_frame.header[0]) ? 2 : 0);
        if (m_pos < data_end) {
            // DATA is copied in one piece per read.
            const size_t n = std::min(data_end - m_pos, length - i);
            m_frame.data.insert(m_frame.data.end(), data + i, data + i + n);
            m_pos += n;
            i += n;
            continue;
        }
        // m_pos - data_end is 0 or 1 here, the first or second CRC byte.
        m_crc_bytes[m_pos++ - data_end] = data[i++];
    }
    return i;
}

FrameReader::Outcome FrameReader::complete(uint64_t end)
{
    m_open = false;
    m_frame.end = end;
    const bool crc = has_crc(m_frame.header[0]);
    // The two CRC bytes are read as one big-endian word.
    m_frame.crc = crc ? be16(m_crc_bytes) : IProtocol::NO_CRC;
    // Kept until what follows agrees.
    m_last.assign(m_frame.header, m_frame.header + m_header_size);
    m_last.insert(m_last.end(), m_frame.data.begin(), m_frame.data.end());
    if (crc)
        m_last.insert(m_last.end(), m_crc_bytes, m_crc_bytes + 2);
    m_last_start = m_frame.start;
    m_follow = AFTER_FRAME;
    return FRAME;
}

// A byte where a frame should start: the last frame given (if the reader
// gave one) was no frame. Its bytes after the first were given as its DATA.
FrameReader::Outcome FrameReader::refute_last(uint8_t b, uint64_t at)
{
    m_refuted.clear();
    if (m_follow == AFTER_FRAME || m_follow == AFTER_SEPARATOR) {
        // Worked case: a 10-byte frame at 50, a separator at 60 and the refuting byte at 61 give
        // the 9 bytes 51..59, then 0xFF, then the byte at 61, with refuted_at 51.
        m_refuted.assign(m_last.begin() + 1, m_last.end());
        if (m_follow == AFTER_SEPARATOR)
            m_refuted.push_back(0xFF);
        m_refuted_at = m_last_start + 1;
    } else {
        m_refuted_at = at;
    }
    // Every byte before the refuting one was given, as a frame or a separator.
    m_delivered_until = at;
    m_refuted.push_back(b);
    m_follow = NONE;
    m_last.clear();
    return REFUTED;
}

void FrameReader::refute_open()
{
    // Only the header bytes read so far are copied, since m_pos may stop short of the header's
    // end.
    m_refuted.assign(m_frame.header + 1, m_frame.header + std::min(m_pos, m_header_size));
    m_refuted.insert(m_refuted.end(), m_frame.data.begin(), m_frame.data.end());
    const size_t data_end = m_size - (has_crc(m_frame.header[0]) ? 2 : 0);
    if (m_pos > data_end)
        m_refuted.insert(m_refuted.end(), m_crc_bytes, m_crc_bytes + (m_pos - data_end));
    m_refuted_at = m_frame.start + 1;
    // Nothing of an open frame was given, so the delivered bytes end where it began.
    m_delivered_until = m_frame.start;
    m_open = false;
    m_follow = NONE;
    m_last.clear();
    m_frame.data.clear();
}
