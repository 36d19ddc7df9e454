#include "CFrameParser.h"

#include <stdio.h>

#include <algorithm>

#include <boost/crc.hpp>
#include <boost/make_shared.hpp>

#include "StatusWords.h"

namespace {

const char* const kLossLine = "WARNING: loss of frame consistency";

bool is_frame_start(uint8_t b)
{
    return b == IProtocol::CLA_REPLY || b == IProtocol::CLA_REPLY_CRC || b == IProtocol::CLA_EVENT ||
           b == IProtocol::CLA_EVENT_CRC;
}

bool is_event(uint8_t cla)
{
    return cla == IProtocol::CLA_EVENT || cla == IProtocol::CLA_EVENT_CRC;
}

size_t header_size(uint8_t cla)
{
    return is_event(cla) ? 7 : 5;
}

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// A header a card could have sent: a reply's status word is one of the
// table, an event's says normal or capture overflow.
bool header_passes(const uint8_t* header)
{
    if (is_event(header[0])) {
        const uint16_t sw = be16(header + 3);
        return sw == IProtocol::SW_OK || sw == IProtocol::SW_FIFO_OVERFLOW;
    }
    return StatusWords::is_known(be16(header + 1));
}

} // namespace

CFrameParser::CFrameParser()
{
    reset();
}

void CFrameParser::reset()
{
    m_state = IDLE;
    m_pos = 0;
    m_data.clear();
    m_hunting = false;
    m_passed = 0;
    m_checked = false;
    m_challenging = false;
    m_record_ends.clear();
    m_replay.clear();
    m_separator_allowed = false;
    m_lost = false;
    m_first_event = true;
    m_last_cp = 0;
    m_total_event_loss = 0;
}

void CFrameParser::feed(const uint8_t* data, size_t length, IFrameSink& sink)
{
    if (length == 0)
        return;
    // A frame in step that has been open that long may be a lying length:
    // what comes from now on may hold the frames sent after it.
    if (m_state == IN_FRAME && !m_challenging && m_now >= m_frame_time + STALE_MS)
        start_challenge(m_stream_offset);
    m_last_bytes = m_now;
    const uint64_t at = m_stream_offset;
    m_stream_offset += length;
    consume(data, length, at, sink);
}

void CFrameParser::end_record(IFrameSink& sink)
{
    if (m_state != IN_FRAME || !m_challenging)
        return;
    m_record_ends.push_back(m_stream_offset);
    challenge(sink);
    replay(sink);
}

void CFrameParser::idle(IFrameSink& sink)
{
    if (m_state != IN_FRAME || !m_challenging || m_now < m_last_bytes + STALE_MS)
        return;
    m_silent = true;
    challenge(sink);
    m_silent = false;
    replay(sink);
}

void CFrameParser::consume(const uint8_t* data, size_t length, uint64_t at, IFrameSink& sink)
{
    size_t i = 0;
    while (i < length) {
        if (sink.discarding()) {
            m_discarded_bytes += length - i;
            return;
        }
        i += step(data + i, length - i, at + i, sink);
        replay(sink);
    }
}

// Bytes given back by a dropped frame are parsed again before anything that
// came after them; a frame dropped during that puts its own bytes first.
void CFrameParser::replay(IFrameSink& sink)
{
    while (!m_replay.empty()) {
        std::vector<uint8_t> bytes;
        bytes.swap(m_replay);
        const uint64_t at = m_replay_at;
        size_t k = 0;
        while (k < bytes.size() && m_replay.empty()) {
            if (sink.discarding()) {
                m_discarded_bytes += bytes.size() - k;
                return;
            }
            k += step(bytes.data() + k, bytes.size() - k, at + k, sink);
        }
        m_replay.insert(m_replay.end(), bytes.begin() + static_cast<std::ptrdiff_t>(k), bytes.end());
    }
}

// Parses from data[0] (stream offset `at`); returns how many bytes it took.
size_t CFrameParser::step(const uint8_t* data, size_t length, uint64_t at, IFrameSink& sink)
{
    if (m_state == IN_FRAME)
        return frame_step(data, length, at, sink);
    const uint8_t b = data[0];
    if (is_frame_start(b)) {
        start_frame(b, at);
        return 1;
    }
    if (b == 0xFF && m_separator_allowed) {
        m_separator_allowed = false;
        return 1;
    }
    stray_byte(sink);
    return 1;
}

size_t CFrameParser::frame_step(const uint8_t* data, size_t length, uint64_t at, IFrameSink& sink)
{
    const bool had_header = m_pos >= m_header_size;
    // A frame that may give way is read byte by byte, so that the moment it
    // does is the same wherever the reads cut the stream.
    const size_t taken = take_frame_bytes(data, m_challenging ? 1 : length);
    if (!had_header && m_pos == m_header_size && !header_passes(m_header)) {
        if (m_checked) {
            reject_header(sink);
            return taken;
        }
        doubt_frame();
    }
    if (m_pos >= m_header_size && m_pos == frame_size()) {
        m_frame_end = at + taken;
        complete_frame(sink);
        return taken;
    }
    if (m_challenging)
        challenge(sink);
    return taken;
}

void CFrameParser::stray_byte(IFrameSink& sink)
{
    m_separator_allowed = false;
    ++m_stray_bytes;
    lose_step();
    if (!m_lost) {
        m_lost = true;
        sink.on_warning(kLossLine);
    }
}

// A header in step that no card sends: the frame is still taken as it says,
// but it may have been a false start (the end of a lying length), so a later
// frame inside it may take over and the frames after it are checked.
void CFrameParser::doubt_frame()
{
    lose_step();
    if (!m_challenging)
        start_challenge(m_frame_start + 1);
}

void CFrameParser::lose_step()
{
    m_hunting = true;
    m_passed = 0;
}

void CFrameParser::start_frame(uint8_t cla, uint64_t at)
{
    m_state = IN_FRAME;
    m_event = is_event(cla);
    m_crc = (cla & 1) != 0;
    m_header_size = header_size(cla);
    m_header[0] = cla;
    m_pos = 1;
    m_len = 0;
    m_data.clear();
    m_frame_start = at;
    m_frame_time = m_now;
    m_lost = false;
    m_separator_allowed = false;
    m_checked = m_hunting;
    m_challenging = false;
    while (!m_record_ends.empty() && m_record_ends.front() <= at)
        m_record_ends.pop_front();
    if (m_checked)
        start_challenge(at + 1);
}

size_t CFrameParser::take_frame_bytes(const uint8_t* data, size_t length)
{
    size_t i = 0;
    while (i < length) {
        if (m_pos < m_header_size) {
            m_header[m_pos++] = data[i++];
            if (m_pos == m_header_size) {
                m_len = be16(m_header + m_header_size - 2);
                m_data.reserve(m_len);
                return i;
            }
            continue;
        }
        const size_t data_end = m_header_size + m_len;
        if (m_pos < data_end) {
            // DATA is copied in one piece per read.
            const size_t take = std::min(data_end - m_pos, length - i);
            m_data.insert(m_data.end(), data + i, data + i + take);
            m_pos += take;
            i += take;
            continue;
        }
        if (m_pos == frame_size())
            return i;
        m_crc_bytes[m_pos - data_end] = data[i++];
        ++m_pos;
    }
    return i;
}

size_t CFrameParser::frame_size() const
{
    return m_header_size + m_len + (m_crc ? 2u : 0u);
}

// The open frame has all its bytes. One the hunt found must pass its CRC.
// Without one to vouch for it, it gives way to a challenger that passed
// everything but what follows it: that one ends inside this frame, whose
// length is then the likelier lie.
void CFrameParser::complete_frame(IFrameSink& sink)
{
    if (m_checked) {
        const uint64_t end = m_frame_start + m_pos;
        const bool crc_ok = m_crc && crc_matches(0, m_pos);
        if (!crc_ok && m_challenging && challenger_waits(end)) {
            give_up_frame(m_scan, sink);
            return;
        }
        if (m_crc && !crc_ok) {
            give_up_frame(end, sink);
            return;
        }
        if (++m_passed >= CHECKED_FRAMES)
            m_hunting = false;
    } else if (m_crc && !crc_matches(0, m_pos)) {
        // Taken as it says, but the frames after it are checked.
        lose_step();
    }
    m_state = IDLE;
    m_challenging = false;
    finish_frame(sink);
}

// A header the hunt found that no card sends: its first byte is stray, and
// the hunt reads on from the byte after it.
void CFrameParser::reject_header(IFrameSink& sink)
{
    std::vector<uint8_t> rest = bytes_between(1, m_pos);
    m_replay_at = m_frame_start + 1;
    m_state = IDLE;
    m_challenging = false;
    stray_byte(sink);
    m_replay.swap(rest);
}

// The open frame was no frame: its bytes up to `resume` are stray, and the
// bytes from there are parsed again.
void CFrameParser::give_up_frame(uint64_t resume, IFrameSink& sink)
{
    const size_t from = static_cast<size_t>(resume - m_frame_start);
    std::vector<uint8_t> rest = bytes_between(from, m_pos);
    m_stray_bytes += from;
    m_state = IDLE;
    m_challenging = false;
    m_separator_allowed = false;
    lose_step();
    sink.on_warning(kLossLine);
    m_lost = true;
    m_replay_at = resume;
    m_replay.swap(rest);
}

uint8_t CFrameParser::byte_at(size_t i) const
{
    if (i < m_header_size)
        return m_header[i];
    if (i < m_header_size + m_len)
        return m_data[i - m_header_size];
    return m_crc_bytes[i - m_header_size - m_len];
}

std::vector<uint8_t> CFrameParser::bytes_between(size_t from, size_t to) const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(to > from ? to - from : 0);
    for (size_t i = from; i < to; ++i)
        bytes.push_back(byte_at(i));
    return bytes;
}

// The CRC of the frame of `size` bytes at index `from` of the open frame,
// which ends it high byte first, matches the bytes before it.
bool CFrameParser::crc_matches(size_t from, size_t size) const
{
    // CRC-16/CCITT-FALSE, table-driven: frames in step with a CRC are checked too.
    boost::crc_optimal<16, 0x1021, 0xFFFF, 0, false, false> crc;
    const size_t end = from + size - 2;
    const size_t data_begin = m_header_size;
    const size_t data_end = m_header_size + m_len;
    size_t i = from;
    while (i < end) {
        if (i >= data_begin && i < data_end) {
            const size_t stop = std::min(end, data_end);
            crc.process_bytes(m_data.data() + (i - data_begin), stop - i);
            i = stop;
            continue;
        }
        crc.process_byte(byte_at(i++));
    }
    const uint16_t sent = static_cast<uint16_t>((byte_at(end) << 8) | byte_at(end + 1));
    return sent == static_cast<uint16_t>(crc.checksum());
}

// A frame start at index i of the open frame: REFUTED when it is none or its
// header fails the checks, UNDECIDED while its header is not all here.
CFrameParser::Verdict CFrameParser::shape_at(size_t i, Shape& shape) const
{
    if (i >= m_pos)
        return UNDECIDED;
    const uint8_t cla = byte_at(i);
    if (!is_frame_start(cla))
        return REFUTED;
    const size_t size = header_size(cla);
    if (i + size > m_pos)
        return UNDECIDED;
    uint8_t header[7];
    for (size_t k = 0; k < size; ++k)
        header[k] = byte_at(i + k);
    if (!header_passes(header))
        return REFUTED;
    shape.crc = (cla & 1) != 0;
    shape.size = size + be16(header + size - 2) + (shape.crc ? 2u : 0u);
    return CONFIRMED;
}

void CFrameParser::start_challenge(uint64_t from)
{
    m_challenging = true;
    m_scan = from;
    m_scan_crc = -1;
    m_challenge_work = 0;
}

// Judges the challengers in stream order, each as far as the bytes allow: the
// first one confirmed takes over; one that needs more bytes holds the later ones.
void CFrameParser::challenge(IFrameSink& sink)
{
    while (m_challenging && m_scan < m_frame_start + m_pos) {
        const Verdict verdict = judge(static_cast<size_t>(m_scan - m_frame_start));
        if (verdict == UNDECIDED)
            return;
        if (verdict == CONFIRMED) {
            give_up_frame(m_scan, sink);
            return;
        }
        ++m_scan;
        m_scan_crc = -1;
        while (!m_record_ends.empty() && m_record_ends.front() < m_scan)
            m_record_ends.pop_front();
    }
}

CFrameParser::Verdict CFrameParser::judge(size_t i)
{
    Shape shape;
    const Verdict head = shape_at(i, shape);
    if (head != CONFIRMED)
        return head;
    if (i + shape.size > m_pos)
        return UNDECIDED;
    if (shape.crc && m_scan_crc < 0) {
        m_challenge_work += shape.size;
        if (m_challenge_work > CHALLENGE_WORK_LIMIT) {
            m_challenging = false;
            return UNDECIDED;
        }
        m_scan_crc = crc_matches(i, shape.size) ? 1 : 0;
    }
    if (shape.crc && m_scan_crc == 0)
        return REFUTED;
    return judge_what_follows(i + shape.size);
}

// After a challenger that passed: the end of a record, a silence, or the
// header of another frame that passes confirms it; bytes that start no such
// header refute it.
CFrameParser::Verdict CFrameParser::judge_what_follows(size_t end) const
{
    if (is_record_end(m_frame_start + end))
        return CONFIRMED;
    size_t next = end;
    if (next < m_pos && byte_at(next) == 0xFF) {
        ++next;
        if (is_record_end(m_frame_start + next))
            return CONFIRMED;
    }
    if (next == m_pos)
        return m_silent ? CONFIRMED : UNDECIDED;
    Shape shape;
    return shape_at(next, shape);
}

// The challenger being judged has all its bytes, passed, and ends before
// `before`: only what follows it is still to come.
bool CFrameParser::challenger_waits(uint64_t before)
{
    if (m_scan >= before)
        return false;
    const size_t i = static_cast<size_t>(m_scan - m_frame_start);
    Shape shape;
    if (shape_at(i, shape) != CONFIRMED || m_frame_start + i + shape.size >= before)
        return false;
    return !shape.crc || m_scan_crc == 1;
}

bool CFrameParser::is_record_end(uint64_t offset) const
{
    return std::binary_search(m_record_ends.begin(), m_record_ends.end(), offset);
}

void CFrameParser::finish_frame(IFrameSink& sink)
{
    m_separator_allowed = true;
    const uint16_t crc = m_crc ? be16(m_crc_bytes) : IProtocol::NO_CRC;
    if (m_event) {
        EventFramePtr frame = boost::make_shared<IProtocol::EVENT_FRAME>();
        frame->CLA = m_crc ? IProtocol::CLA_EVENT_CRC : IProtocol::CLA_EVENT;
        frame->ID = m_header[1];
        frame->CP = m_header[2];
        frame->SW = be16(m_header + 3);
        frame->LEN = m_len;
        frame->DATA.swap(m_data);
        frame->CRC = crc;
        check_sequence(frame->CP, sink);
        sink.on_event(frame);
    } else {
        ReplyFramePtr frame = boost::make_shared<IProtocol::REPLY_FRAME>();
        frame->CLA = m_crc ? IProtocol::CLA_REPLY_CRC : IProtocol::CLA_REPLY;
        frame->SW = be16(m_header + 1);
        frame->LEN = m_len;
        frame->DATA.swap(m_data);
        frame->CRC = crc;
        sink.on_reply(frame);
    }
}

void CFrameParser::check_sequence(uint8_t cp, IFrameSink& sink)
{
    if (!m_first_event && cp != static_cast<uint8_t>(m_last_cp + 1)) {
        const uint8_t lost = static_cast<uint8_t>(cp - m_last_cp - 1);
        m_total_event_loss += lost;
        char line[128];
        snprintf(line, sizeof line, "WARNING: loss of event frames (cp-1:%u/cp:%u) - total loss: %u",
                 static_cast<unsigned>(m_last_cp), static_cast<unsigned>(cp),
                 static_cast<unsigned>(m_total_event_loss));
        sink.on_warning(line);
    }
    m_first_event = false;
    m_last_cp = cp;
}
