/*
 * Tests the C-style HL entry points on the card client. Instances created for port types without a
 * transport must refuse to connect and report an empty port. An instance on TCP, against the
 * simulated card, is checked for its port description, for replies bounded by the caller's buffer
 * capacities, for the CTL byte each forwarder sends and for the card's bounded request log. Reply
 * CRC checking is tested directly on the client.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <vector>

#include "CHostlink.h"
#include "HLInterface.h"
#include "SimCard.h"

namespace {

typedef std::vector<uint8_t> Bytes;

} // namespace

TEST(HLInterface, PortTypesWithoutTransport)
{
    // None of these types has a transport here. Connect and requests give 0x30100001, there is no
    // handle, and HLCloseInstance also accepts a null instance.
    for (uint32_t type : {1u, 2u, 3u, 6u, 255u, 1000u}) {
        CHostlink* card = HLGetInstance(type);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(HLConnect(card, 0), 0x30100001u) << type;
        EXPECT_FALSE(HLIsOpen(card));
        EXPECT_EQ(HLDisconnect(card), 0u);
        EXPECT_EQ(HLGetComHandle(card), nullptr);
        EXPECT_EQ(HLReadSnRq(card, 1, false), 0x30100001u);
        stComInfo info;
        // Filling with 0x7A first proves HLGetComInfo writes every checked field, including empty
        // strings.
        memset(&info, 0x7A, sizeof info);
        HLGetComInfo(card, &info);
        EXPECT_EQ(info.TypeCo, 255);
        EXPECT_STREQ(info.SerialNumber, "");
        EXPECT_STREQ(info.Name, "");
        EXPECT_EQ(info.Index, 0u);
        HLCloseInstance(card);
    }
    HLCloseInstance(nullptr);
}

// The CRC of a reply covers CLA, SW, LEN and DATA; a frame that carried no
// CRC holds 0xEEEE and never checks.
TEST(CardClient, CrcCalcCoversTheReplyBytes)
{
    CHostlink client(1);
    IProtocol::REPLY_FRAME reply;
    reply.CLA = 0x80;
    reply.SW = 0xA000;
    // The CRC covers CLA, the two SW bytes, the two LEN bytes and DATA. For SW 0xA000 with no data
    // those are 0x80 0xA0 0x00 0x00 0x00.
    const uint16_t crc = IProtocol::getCRC_CCITT(Bytes{0x80, 0xA0, 0x00, 0x00, 0x00});
    const struct {
        uint16_t crc;
        Bytes data;
        uint16_t len;
        bool expected;
    } cases[] = {
        {crc, {}, 0, true},
        {0xEEEE, {}, 0, false},
        {IProtocol::getCRC_CCITT(Bytes{0x80, 0xA0, 0x00, 0x00, 0x02, 0x12, 0x34}), {0x12, 0x34}, 2, true},
        {crc, {0x12, 0x34}, 2, false},
    };
    for (const auto& c : cases) {
        reply.CRC = c.crc;
        reply.DATA = c.data;
        reply.LEN = c.len;
        EXPECT_EQ(client.crc_calc(&reply), c.expected) << std::hex << c.crc;
    }
    // A null reply never checks.
    EXPECT_FALSE(client.crc_calc(nullptr));
}

TEST(HLInterface, ListWithoutDevicesLeavesTheArray)
{
    std::vector<stComInfo> list(HL_COM_INFO_LIST_MAX);
    memset(list.data(), 0, list.size() * sizeof(stComInfo));
    // Starting at 99 proves the count is written; entry 0 keeps its zeroed TypeCo.
    uint8_t count = 99;
    HLGetComInfoList(list.data(), &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list[0].TypeCo, 0);
}

class HLOverTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start(0));
        card = HLGetInstance(4);
        // Type 4 connects by address and port instead, to the port where the simulated card
        // listens.
        EXPECT_EQ(HLConnect(card, 0), 0x30100011u); // TCP ports have no index
        ASSERT_EQ(card->connect("127.0.0.1", sim.port()), 0u);
        ASSERT_TRUE(sim.wait_for_connections(1, std::chrono::milliseconds(5000)));
    }
    void TearDown() override { HLCloseInstance(card); }

    simcard::SimCard sim;
    CHostlink* card = nullptr;
};

TEST_F(HLOverTcp, DescribesTheTcpPort)
{
    EXPECT_TRUE(HLIsOpen(card));
    EXPECT_NE(HLGetComHandle(card), nullptr);
    stComInfo info;
    HLGetComInfo(card, &info);
    // The TCP port reports TypeCo 4 and zero vendor and product ids.
    EXPECT_EQ(info.TypeCo, 4);
    EXPECT_EQ(info.VendorID, 0);
    EXPECT_EQ(info.ProductID, 0);
    EXPECT_EQ(HLDisconnect(card), 0u);
    EXPECT_FALSE(HLIsOpen(card));
    EXPECT_EQ(HLGetComHandle(card), nullptr);
}

TEST_F(HLOverTcp, RepliesAreBoundedByTheCallersBuffers)
{
    // The network core passes 512-byte reply buffers to exec by id.
    uint8_t reply[HL_EXEC_BY_ID_REPLY_CAPACITY + 16];
    uint16_t length = 0;
    Bytes input(HL_EXEC_BY_ID_REPLY_CAPACITY, 0x5A);
    // A reply of exactly the capacity fits; one byte more is refused with 0x3010000D.
    EXPECT_EQ(HLExecByIdRq(card, 1, 3, static_cast<uint16_t>(input.size()), input.data(), &length, reply, false), 0u);
    EXPECT_EQ(length, HL_EXEC_BY_ID_REPLY_CAPACITY);
    input.push_back(0x5B);
    EXPECT_EQ(HLExecByIdRq(card, 1, 3, static_cast<uint16_t>(input.size()), input.data(), &length, reply, false),
              0x3010000Du);

    // The watcher probe passes 256 bytes to read by id.
    Bytes value(HL_READ_BY_ID_REPLY_CAPACITY, 1);
    // The same bound holds for read by id: a stored value of capacity bytes is read back, one byte
    // longer is refused.
    ASSERT_EQ(HLWriteByIdRq(card, 1, 2, static_cast<uint16_t>(value.size()), value.data(), false), 0u);
    EXPECT_EQ(HLReadByIdRq(card, 1, 2, 0, &length, reply, false), 0u);
    EXPECT_EQ(length, HL_READ_BY_ID_REPLY_CAPACITY);
    value.push_back(2);
    ASSERT_EQ(HLWriteByIdRq(card, 1, 2, static_cast<uint16_t>(value.size()), value.data(), false), 0u);
    EXPECT_EQ(HLReadByIdRq(card, 1, 2, 0, &length, reply, false), 0x3010000Du);
}

TEST_F(HLOverTcp, ForwardersReachTheCard)
{
    uint8_t data[2] = {7, 8};
    EXPECT_EQ(HLWriteMemoryRq(card, 1, 0x10, 2, data, false), 0u);
    EXPECT_EQ(HLReadMemoryRq(card, 1, 0x10, 2, false), 0u);
    EXPECT_EQ(HLReadSnRq(card, 1, true), 0u);
    EXPECT_EQ(HLReadLastSwRq(card, 1, false), 0u);
    EXPECT_EQ(HLReadErrorRq(card, 1, false), 0u);
    EXPECT_EQ(HLResetRq(card, 1, 0x02, false), 0u);
    EXPECT_EQ(HLSetModeRq(card, 1, 0x80, false), 0u);
    EXPECT_EQ(HLGetModeRq(card, 1, false), 0u);
    EXPECT_EQ(card->get_card_mode(), 0x80);
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 8u);
    // Expected CTL bytes in call order. Read SN was sent with CRC, which its CLA 0x91 shows
    // instead of 0x90.
    const uint8_t ctls[] = {0x20, 0x10, 0x15, 0x16, 0x17, 0x30, 0x31, 0x32};
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].ctl, ctls[i]) << i;
    EXPECT_EQ(log[2].cla, 0x91);
}

TEST_F(HLOverTcp, TheCardKeepsOnlyTheNewestRequestsInItsLog)
{
    // Five reads at offsets 0 to 4 reach the card, but only the last three stay in its log, with
    // p1 holding the offset.
    sim.set_log_limit(3);
    for (uint8_t offset = 0; offset < 5; ++offset)
        ASSERT_EQ(HLReadMemoryRq(card, 1, offset, 1, false), 0u);
    EXPECT_TRUE(sim.wait_for_requests(5, std::chrono::milliseconds(5000)));
    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.front().p1, 2);
    EXPECT_EQ(log.back().p1, 4);
}
