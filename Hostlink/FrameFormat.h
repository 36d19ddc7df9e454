// What a card's frame looks like on the wire, shared by the reader that
// follows the stream in step and the hunt that looks for frames after damage.
#ifndef HOSTLINK_FRAMEFORMAT_H
#define HOSTLINK_FRAMEFORMAT_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "IProtocol.h"
#include "StatusWords.h"

namespace FrameFormat {

// The longest header (an event's): CLA, ID, CP, SW, LEN.
static const size_t MAX_HEADER = 7;

inline bool is_frame_start(uint8_t b)
{
    return b == IProtocol::CLA_REPLY || b == IProtocol::CLA_REPLY_CRC || b == IProtocol::CLA_EVENT ||
           b == IProtocol::CLA_EVENT_CRC;
}

inline bool is_event(uint8_t cla)
{
    return cla == IProtocol::CLA_EVENT || cla == IProtocol::CLA_EVENT_CRC;
}

inline bool has_crc(uint8_t cla)
{
    return (cla & 1) != 0;
}

// 5 bytes for a reply, 7 for an event.
inline size_t header_size(uint8_t cla)
{
    return is_event(cla) ? 7 : 5;
}

inline uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Header, DATA and CRC of the frame whose whole header is given.
inline size_t frame_size(const uint8_t* header)
{
    const size_t h = header_size(header[0]);
    return h + be16(header + h - 2) + (has_crc(header[0]) ? 2u : 0u);
}

// A header a card sends as a matter of course: a reply's status word is one
// of the table, an event's says normal or capture overflow. Only the hunt
// asks this; in step every header is taken as it says.
inline bool header_is_usual(const uint8_t* header)
{
    if (is_event(header[0])) {
        const uint16_t sw = be16(header + 3);
        return sw == IProtocol::SW_OK || sw == IProtocol::SW_FIFO_OVERFLOW;
    }
    return StatusWords::is_known(be16(header + 1));
}

// A frame cut out of the stream, before it becomes a record.
struct RawFrame {
    uint8_t header[MAX_HEADER] = {};
    std::vector<uint8_t> data;
    uint16_t crc = IProtocol::NO_CRC;
    uint64_t start = 0; // stream offsets of its first byte and just after its last
    uint64_t end = 0;
};

} // namespace FrameFormat

#endif
