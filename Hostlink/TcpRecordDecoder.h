// Cuts the byte stream of a TCP card link into records (TcpRecordHeader.h)
// as it arrives, whatever the reads' sizes: payload bytes are handed on as
// soon as they come, and the end of each record is reported with its header.
// The card library's TCP transport and the simulated card both decode with it.
#ifndef HOSTLINK_TCPRECORDDECODER_H
#define HOSTLINK_TCPRECORDDECODER_H

#include <stdint.h>

#include <algorithm>

#include "TcpRecordHeader.h"

class TcpRecordDecoder {
public:
    // Forgets a record in progress (a new link).
    void reset()
    {
        m_header_fill = 0;
        m_payload_left = 0;
        m_broken = false;
    }

    // Feeds one read. on_payload(const uint8_t*, size_t) gets the payload
    // bytes in order; on_record_end(const uint8_t* header, uint32_t length)
    // follows the last byte of each record. False once the stream held a
    // header that is not one: nothing after it is handed on, now or later.
    template <typename OnPayload, typename OnRecordEnd>
    bool feed(const uint8_t* data, size_t length, OnPayload on_payload, OnRecordEnd on_record_end)
    {
        size_t i = 0;
        while (i < length && !m_broken) {
            if (m_payload_left > 0) {
                const size_t take = std::min<size_t>(m_payload_left, length - i);
                on_payload(data + i, take);
                m_payload_left -= static_cast<uint32_t>(take);
                i += take;
                if (m_payload_left == 0)
                    on_record_end(m_header, m_record_length);
                continue;
            }
            m_header[m_header_fill++] = data[i++];
            if (m_header_fill < TcpRecordHeader::SIZE)
                continue;
            m_header_fill = 0;
            if (!TcpRecordHeader::parse(m_header, m_record_length)) {
                m_broken = true;
                break;
            }
            m_payload_left = m_record_length;
            if (m_record_length == 0)
                on_record_end(m_header, 0);
        }
        return !m_broken;
    }

private:
    uint8_t m_header[TcpRecordHeader::SIZE] = {};
    size_t m_header_fill = 0;
    uint32_t m_record_length = 0;
    uint32_t m_payload_left = 0;
    bool m_broken = false;
};

#endif
