/*
 * Checks IProtocol's static request builders and CRC against fixed byte vectors. A request is a
 * seven-byte header, then the data, then an optional two-byte CRC. The header is a first byte of
 * 0x90, or 0x91 when a CRC follows, then a command code, three argument bytes and a big-endian
 * data length. New reply and event records must start zeroed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IProtocol.h"

namespace {

typedef std::vector<uint8_t> Bytes;

} // namespace

// 0x29B1 for the nine digits is the CRC-16/CCITT-FALSE check value, and empty input returns the
// 0xFFFF start value. The last vector is the read_sn CRC frame body, whose trailing bytes appear
// below.
TEST(IProtocol, CrcIsCcittFalse)
{
    const std::string digits = "123456789";
    EXPECT_EQ(IProtocol::getCRC_CCITT(Bytes(digits.begin(), digits.end())), 0x29B1);
    EXPECT_EQ(IProtocol::getCRC_CCITT(Bytes()), 0xFFFF);
    EXPECT_EQ(IProtocol::getCRC_CCITT(Bytes{0x91, 0x15, 0x01, 0x00, 0x00, 0x00, 0x00}), 0x26F9);
}

TEST(IProtocol, RequestsWithoutData)
{
    struct Case {
        const char* name;
        Bytes frame;
        Bytes expected;
    };
    const Case cases[] = {
        {"read_sn", IProtocol::read_sn(1, false), {0x90, 0x15, 0x01, 0x00, 0x00, 0x00, 0x00}},
        // The CRC goes out high byte first.
        {"read_sn crc", IProtocol::read_sn(1, true), {0x91, 0x15, 0x01, 0x00, 0x00, 0x00, 0x00, 0x26, 0xF9}},
        {"read_memory", IProtocol::read_memory(0xFF, 0x10, 0x20, false), {0x90, 0x10, 0xFF, 0x10, 0x20, 0, 0}},
        {"read_by_id", IProtocol::read_by_id(1, 2, 0x80, false), {0x90, 0x11, 0x01, 0x02, 0x80, 0, 0}},
        {"read_last_sw", IProtocol::read_last_sw(1, false), {0x90, 0x16, 0x01, 0, 0, 0, 0}},
        {"read_error", IProtocol::read_error(4, false), {0x90, 0x17, 0x04, 0, 0, 0, 0}},
        {"reset", IProtocol::reset(1, 0x10, false), {0x90, 0x30, 0x01, 0x10, 0x00, 0, 0}},
        {"set_mode", IProtocol::set_mode(1, 0x80, false), {0x90, 0x31, 0x01, 0x80, 0x00, 0, 0}},
        {"get_mode", IProtocol::get_mode(1, false), {0x90, 0x32, 0x01, 0, 0, 0, 0}},
    };
    // The name is streamed into the failure message so a mismatch shows which builder broke.
    for (const auto& c : cases)
        EXPECT_EQ(c.frame, c.expected) << c.name;
}

TEST(IProtocol, RequestsWithData)
{
    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(IProtocol::write_memory(1, 0x40, 3, data, false),
              (Bytes{0x90, 0x20, 0x01, 0x40, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(IProtocol::exec_by_id(1, 0x07, 3, data, false),
              (Bytes{0x90, 0x40, 0x01, 0x07, 0x00, 0x00, 0x03, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(IProtocol::write_by_id(1, 5, 0, nullptr, false).size(), 7u);
    EXPECT_EQ(IProtocol::write_by_id(1, 5, 0, nullptr, true).size(), 9u);

    // 300 = 0x012C needs both length bytes, so byte 5 is 0x01 and byte 6 is 0x2C; 7 header bytes
    // plus 300 data bytes give 307.
    const Bytes big(300, 0x5A);
    const Bytes frame = IProtocol::write_by_id(1, 5, 300, big.data(), false);
    ASSERT_EQ(frame.size(), 307u);
    EXPECT_EQ(frame[5], 0x01);
    EXPECT_EQ(frame[6], 0x2C);
    EXPECT_EQ(frame[4], 0x00); // P2

    // The CRC covers every byte before it, the 0x91 flag included, and is appended high byte
    // first.
    const Bytes with_crc = IProtocol::write_by_id(1, 5, 3, data, true);
    const Bytes body(with_crc.begin(), with_crc.end() - 2);
    const uint16_t crc = IProtocol::getCRC_CCITT(body);
    EXPECT_EQ(with_crc[0], 0x91);
    EXPECT_EQ(with_crc[with_crc.size() - 2], crc >> 8);
    EXPECT_EQ(with_crc.back(), crc & 0xFF);
}

TEST(IProtocol, NewRecordsAreEmpty)
{
    IProtocol::REPLY_FRAME reply;
    // ORing the fields gives zero only if each of them is zero.
    EXPECT_EQ(reply.CLA | reply.SW | reply.LEN | reply.CRC, 0);
    EXPECT_TRUE(reply.DATA.empty());
    IProtocol::EVENT_FRAME event;
    EXPECT_EQ(event.CLA | event.ID | event.CP | event.SW | event.LEN | event.CRC, 0);
    EXPECT_TRUE(event.DATA.empty());
}
