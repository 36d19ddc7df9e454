// The card frame protocol: request builders, the CRC and the records of the
// reply and event frames that the card sends.
//
// Header only, internal linkage: every unit that includes it carries its own
// copy, so the console, the workbench and the watcher server build exactly the
// bytes the card client sends without linking libhostlink.
#ifndef HOSTLINK_IPROTOCOL_H
#define HOSTLINK_IPROTOCOL_H

#include <stdint.h>

#include <vector>

#include <boost/crc.hpp>

namespace IProtocol {

// Request CLA: the low bit tells whether a CRC ends the frame.
static const uint8_t CLA_REQUEST = 0x90;
static const uint8_t CLA_REQUEST_CRC = 0x91;
static const uint8_t CLA_REPLY = 0x80;
static const uint8_t CLA_REPLY_CRC = 0x81;
static const uint8_t CLA_EVENT = 0x40;
static const uint8_t CLA_EVENT_CRC = 0x41;

// Command codes (CTL).
static const uint8_t CTL_READ_MEMORY = 0x10;
static const uint8_t CTL_READ_BY_ID = 0x11;
static const uint8_t CTL_READ_SN = 0x15;
static const uint8_t CTL_READ_LAST_SW = 0x16;
static const uint8_t CTL_READ_ERROR = 0x17;
static const uint8_t CTL_WRITE_MEMORY = 0x20;
static const uint8_t CTL_WRITE_BY_ID = 0x21;
static const uint8_t CTL_RESET = 0x30;
static const uint8_t CTL_SET_MODE = 0x31;
static const uint8_t CTL_GET_MODE = 0x32;
static const uint8_t CTL_EXEC_BY_ID = 0x40;

// Status words of a reply (SW).
static const uint16_t SW_OK = 0xA000;
static const uint16_t SW_FIFO_OVERFLOW = 0x8001; // watcher board capture events only

// Stored in a record's CRC when the frame carried none.
static const uint16_t NO_CRC = 0xEEEE;

// CRC-16/CCITT-FALSE: polynomial 0x1021, preset 0xFFFF, no reflection, no final XOR.
static inline uint16_t getCRC_CCITT(const std::vector<uint8_t>& bytes)
{
    boost::crc_basic<16> crc(0x1021, 0xFFFF, 0, false, false);
    if (!bytes.empty())
        crc.process_bytes(bytes.data(), bytes.size());
    return static_cast<uint16_t>(crc.checksum());
}

namespace detail {

static inline void append_u16(std::vector<uint8_t>& frame, uint16_t value)
{
    frame.push_back(static_cast<uint8_t>(value >> 8));
    frame.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Every request has the same shape: CLA CTL DST P1 P2 LEN(2) DATA [CRC(2)].
// The CRC goes out high byte first, like LEN and every 16-bit field the card
// sends; the card checks it that way.
static inline std::vector<uint8_t> build(uint8_t ctl, uint8_t dst, uint8_t p1, uint8_t p2,
                                         uint16_t length, const uint8_t* data, bool crc)
{
    std::vector<uint8_t> frame;
    frame.reserve(7u + length + 2u);
    frame.push_back(crc ? CLA_REQUEST_CRC : CLA_REQUEST);
    frame.push_back(ctl);
    frame.push_back(dst);
    frame.push_back(p1);
    frame.push_back(p2);
    append_u16(frame, length);
    if (length > 0)
        frame.insert(frame.end(), data, data + length);
    if (crc)
        append_u16(frame, getCRC_CCITT(frame));
    return frame;
}

} // namespace detail

static inline std::vector<uint8_t> read_memory(uint8_t dst, uint8_t offset, uint8_t count, bool crc)
{
    return detail::build(CTL_READ_MEMORY, dst, offset, count, 0, nullptr, crc);
}

static inline std::vector<uint8_t> read_by_id(uint8_t dst, uint8_t id, uint8_t mode, bool crc)
{
    return detail::build(CTL_READ_BY_ID, dst, id, mode, 0, nullptr, crc);
}

static inline std::vector<uint8_t> read_sn(uint8_t dst, bool crc)
{
    return detail::build(CTL_READ_SN, dst, 0, 0, 0, nullptr, crc);
}

static inline std::vector<uint8_t> read_last_sw(uint8_t dst, bool crc)
{
    return detail::build(CTL_READ_LAST_SW, dst, 0, 0, 0, nullptr, crc);
}

static inline std::vector<uint8_t> read_error(uint8_t dst, bool crc)
{
    return detail::build(CTL_READ_ERROR, dst, 0, 0, 0, nullptr, crc);
}

static inline std::vector<uint8_t> write_memory(uint8_t dst, uint8_t offset, uint16_t length,
                                                const uint8_t* data, bool crc)
{
    return detail::build(CTL_WRITE_MEMORY, dst, offset, 0, length, data, crc);
}

static inline std::vector<uint8_t> write_by_id(uint8_t dst, uint8_t id, uint16_t length,
                                               const uint8_t* data, bool crc)
{
    return detail::build(CTL_WRITE_BY_ID, dst, id, 0, length, data, crc);
}

static inline std::vector<uint8_t> exec_by_id(uint8_t dst, uint8_t id, uint16_t length,
                                              const uint8_t* data, bool crc)
{
    return detail::build(CTL_EXEC_BY_ID, dst, id, 0, length, data, crc);
}

static inline std::vector<uint8_t> reset(uint8_t dst, uint8_t type, bool crc)
{
    return detail::build(CTL_RESET, dst, type, 0, 0, nullptr, crc);
}

static inline std::vector<uint8_t> set_mode(uint8_t dst, uint8_t mode, bool crc)
{
    return detail::build(CTL_SET_MODE, dst, mode, 0, 0, nullptr, crc);
}

static inline std::vector<uint8_t> get_mode(uint8_t dst, bool crc)
{
    return detail::build(CTL_GET_MODE, dst, 0, 0, 0, nullptr, crc);
}

// A reply frame as received: CLA SW LEN DATA [CRC].
struct REPLY_FRAME {
    uint8_t CLA = 0;
    uint16_t SW = 0;
    uint16_t LEN = 0;
    std::vector<uint8_t> DATA;
    uint16_t CRC = 0;

    // Writes the frame to standard output; defined by the programs that show frames.
    void print();
};

// An event frame as received: CLA ID CP SW LEN DATA [CRC].
struct EVENT_FRAME {
    uint8_t CLA = 0;
    uint8_t ID = 0;
    uint8_t CP = 0;
    uint16_t SW = 0;
    uint16_t LEN = 0;
    std::vector<uint8_t> DATA;
    uint16_t CRC = 0;

    // Writes the frame to standard output; defined by the programs that show frames.
    void print();
};

} // namespace IProtocol

#endif
