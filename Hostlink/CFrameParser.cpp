#include "CFrameParser.h"

#include <stdio.h>

#include <algorithm>

#include <boost/make_shared.hpp>

namespace {

bool is_frame_start(uint8_t b)
{
    return b == IProtocol::CLA_REPLY || b == IProtocol::CLA_REPLY_CRC || b == IProtocol::CLA_EVENT ||
           b == IProtocol::CLA_EVENT_CRC;
}

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// A record that holds nothing but whole frames, each followed by at most one
// 0xFF separator: what a gateway sends, never the middle of a frame.
bool whole_frames(const std::vector<uint8_t>& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t cla = bytes[i];
        if (!is_frame_start(cla))
            return false;
        const bool event = cla == IProtocol::CLA_EVENT || cla == IProtocol::CLA_EVENT_CRC;
        const size_t header = event ? 7 : 5;
        if (bytes.size() - i < header)
            return false;
        const size_t size = header + be16(&bytes[i + header - 2]) + ((cla & 1) ? 2 : 0);
        if (bytes.size() - i < size)
            return false;
        i += size;
        if (i < bytes.size() && bytes[i] == 0xFF)
            ++i;
    }
    return !bytes.empty();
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
    m_holding = false;
    m_held.clear();
    m_separator_allowed = false;
    m_lost = false;
    m_first_event = true;
    m_last_cp = 0;
    m_total_event_loss = 0;
}

void CFrameParser::feed(const uint8_t* data, size_t length, IFrameSink& sink)
{
    if (m_holding)
        hold(data, length, sink);
    else
        parse(data, length, sink);
}

void CFrameParser::end_record(IFrameSink& sink)
{
    if (m_holding)
        release_held(whole_frames(m_held), sink);
    if (m_state == IN_FRAME) {
        m_holding = true;
        m_held_offset = m_stream_offset;
    }
}

void CFrameParser::hold(const uint8_t* data, size_t length, IFrameSink& sink)
{
    m_held.insert(m_held.end(), data, data + length);
    m_stream_offset += length;
    if (m_held.size() > HOLD_LIMIT)
        release_held(false, sink);
}

// The held bytes are parsed at their own stream offsets.
void CFrameParser::release_held(bool drop_open, IFrameSink& sink)
{
    m_holding = false;
    std::vector<uint8_t> held;
    held.swap(m_held);
    if (drop_open)
        drop_open_frame(sink);
    m_stream_offset = m_held_offset;
    parse(held.data(), held.size(), sink);
}

// The open frame was no frame: its bytes count as stray, and the next byte
// is read as a possible frame start.
void CFrameParser::drop_open_frame(IFrameSink& sink)
{
    m_stray_bytes += m_held_offset - m_frame_start;
    m_state = IDLE;
    m_data.clear();
    m_separator_allowed = false;
    m_lost = false;
    sink.on_warning("WARNING: loss of frame consistency");
}

void CFrameParser::parse(const uint8_t* data, size_t length, IFrameSink& sink)
{
    const uint64_t base = m_stream_offset;
    m_stream_offset += length;
    size_t i = 0;
    while (i < length) {
        if (sink.discarding()) {
            m_discarded_bytes += length - i;
            return;
        }
        if (m_state == IN_FRAME) {
            i = take_frame_bytes(data, i, length);
            if (m_state == IDLE) {
                m_frame_end = base + i;
                finish_frame(sink);
            }
            continue;
        }
        const uint8_t b = data[i++];
        if (is_frame_start(b)) {
            m_lost = false;
            m_separator_allowed = false;
            m_frame_start = base + i - 1;
            start_frame(b);
            continue;
        }
        if (b == 0xFF && m_separator_allowed) {
            m_separator_allowed = false;
            continue;
        }
        m_separator_allowed = false;
        ++m_stray_bytes;
        if (!m_lost) {
            m_lost = true;
            sink.on_warning("WARNING: loss of frame consistency");
        }
    }
}

void CFrameParser::start_frame(uint8_t cla)
{
    m_state = IN_FRAME;
    m_event = (cla == IProtocol::CLA_EVENT || cla == IProtocol::CLA_EVENT_CRC);
    m_crc = (cla & 1) != 0;
    m_header_size = m_event ? 7 : 5;
    m_header[0] = cla;
    m_pos = 1;
    m_len = 0;
    m_data.clear();
}

size_t CFrameParser::take_frame_bytes(const uint8_t* data, size_t i, size_t length)
{
    while (i < length) {
        if (m_pos < m_header_size) {
            m_header[m_pos++] = data[i++];
            if (m_pos == m_header_size) {
                m_len = be16(m_header + m_header_size - 2);
                m_data.reserve(m_len);
                if (m_len == 0 && !m_crc) {
                    m_state = IDLE;
                    return i;
                }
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
            if (m_pos == data_end && !m_crc) {
                m_state = IDLE;
                return i;
            }
            continue;
        }
        m_crc_bytes[m_pos - data_end] = data[i++];
        ++m_pos;
        if (m_pos == data_end + 2) {
            m_state = IDLE;
            return i;
        }
    }
    return i;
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
