// The 8-character length header that precedes every record on a TCP card link,
// in both directions: the length in lower-case hexadecimal without prefix,
// right-aligned and padded on the left with spaces ("       a" for 10).
#ifndef HOSTLINK_TCPRECORDHEADER_H
#define HOSTLINK_TCPRECORDHEADER_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace TcpRecordHeader {

static const size_t SIZE = 8;
// No record of a card link comes near this length: a header announcing more
// is hostile (or the stream lost its framing) and is not taken as a header,
// since reading on would swallow every later record as payload.
static const uint32_t MAX_LENGTH = 1u << 20;

// The header text, or an empty string when the length does not fit in 8 characters.
static inline std::string format(uint32_t length)
{
    char text[16];
    const int n = snprintf(text, sizeof text, "%8x", length);
    if (n != static_cast<int>(SIZE))
        return std::string();
    return std::string(text, SIZE);
}

static inline int hex_value(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses 8 header bytes: optional leading spaces, then at least one hexadecimal
// digit up to the end, for a length of at most MAX_LENGTH. Anything else is
// not a header: returns false.
static inline bool parse(const uint8_t* header, uint32_t& length)
{
    size_t i = 0;
    while (i < SIZE && header[i] == ' ')
        ++i;
    if (i == SIZE)
        return false;
    uint32_t value = 0;
    for (; i < SIZE; ++i) {
        const int digit = hex_value(header[i]);
        if (digit < 0)
            return false;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    if (value > MAX_LENGTH)
        return false;
    length = value;
    return true;
}

} // namespace TcpRecordHeader

#endif
