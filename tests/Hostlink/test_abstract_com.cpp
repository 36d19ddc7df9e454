/*
 * Tests the receive side that CAbstractCom keeps for every transport, through FakeCom, whose bytes
 * come only from the test calling deliver. A delivery appends to a bounded buffer and sets a ready
 * flag; wait_for_rx_bytes consumes that flag or times out; read_input_data takes the whole buffer
 * and can report the stream offset of its first byte, which counts every byte taken or dropped.
 * The stop flag makes waits return false even with a delivery pending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CAbstractCom.h"

namespace {

// A transport whose "board" is the test: it delivers chunks by hand.
class FakeCom : public CAbstractCom {
public:
    // Every open and I/O operation is refused or a no-op, so the only bytes the base class ever
    // sees are the ones handed to deliver.
    QDX_ERROR_CODE load() override { return 0; }
    QDX_ERROR_CODE open_by_index(uint8_t) override { return HL_ERR_NOT_IMPLEMENTED; }
    QDX_ERROR_CODE open_by_name(const std::string&) override { return HL_ERR_NOT_IMPLEMENTED; }
    QDX_ERROR_CODE open_by_sn(const std::string&) override { return HL_ERR_NOT_IMPLEMENTED; }
    QDX_ERROR_CODE open_by_location(uint32_t) override { return HL_ERR_NOT_IMPLEMENTED; }
    QDX_ERROR_CODE open_by_tcpip(const std::string&, int32_t) override { return HL_ERR_NOT_IMPLEMENTED; }
    QDX_ERROR_CODE close() override { return HL_ERR_COM_CLOSED; }
    QDX_ERROR_CODE read(uint8_t*, uint32_t) override { return HL_ERR_NOT_IMPLEMENTED; }
    QDX_ERROR_CODE write(const uint8_t*, uint32_t) override { return HL_ERR_NOT_IMPLEMENTED; }
    QDX_ERROR_CODE purge_tx() override { return 0; }
    QDX_ERROR_CODE purge_rx() override { return 0; }

    void deliver(std::vector<uint8_t> chunk) { deliver_rx_bytes(chunk.data(), chunk.size()); }
    void stop(bool on) { set_rx_stop(on); }
    // Records the count of bytes delivered so far as the write boundary: after three delivered
    // bytes it reads 3.
    void mark_write() { set_write_boundary(get_rx_delivered()); }
};

double elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

TEST(AbstractCom, NeverOpenedDescriptionIsDefault)
{
    FakeCom com;
    const auto info = com.get_com_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->SerialNumber, "");
    EXPECT_EQ(info->Description, "");
    EXPECT_EQ(info->Index, 0u);
    EXPECT_EQ(info->IsUsed, 0);
    EXPECT_EQ(info->TypeCo, 255);
    EXPECT_FALSE(com.is_open());
    EXPECT_EQ(com.get_com_handle(), nullptr);
}

TEST(AbstractCom, WaitWithoutBytesTimesOutAfterOneReceiveWait)
{
    FakeCom com;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(com.wait_for_rx_bytes());
    const double ms = elapsed_ms(start);
    // With nothing delivered the wait lasts at least one receive wait (25 ms here); the 2000 ms
    // ceiling only guards against a wait that never ends.
    EXPECT_GE(ms, 25.0);
    EXPECT_LT(ms, 2000.0);
}

TEST(AbstractCom, DeliveredBytesWakeOneWaitThenTheNextWaitsAgain)
{
    FakeCom com;
    com.deliver({1, 2, 3});
    EXPECT_TRUE(com.wait_for_rx_bytes());
    // Nothing new: the second wait times out although the buffer still holds bytes.
    EXPECT_FALSE(com.wait_for_rx_bytes());
    com.deliver({4, 5});
    EXPECT_EQ(com.get_rx_bytes(), 2u); // the latest chunk, not the buffer
    EXPECT_EQ(com.read_input_data(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(com.read_input_data().empty());
}

TEST(AbstractCom, WaitReturnsWhenBytesArriveFromAnotherThread)
{
    FakeCom com;
    // The delivery may land before or during any of the waits, so up to 100 waits are allowed
    // before calling it lost.
    std::thread producer([&] { com.deliver({9}); });
    bool got = false;
    for (int i = 0; i < 100 && !got; ++i)
        got = com.wait_for_rx_bytes();
    producer.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(com.read_input_data(), std::vector<uint8_t>{9});
}

TEST(AbstractCom, StopFlagEndsWaitsWithoutData)
{
    FakeCom com;
    com.deliver({1});
    com.stop(true);
    EXPECT_FALSE(com.wait_for_rx_bytes());
    com.stop(false);
    // The ready flag was cleared by the stopped wait.
    EXPECT_FALSE(com.wait_for_rx_bytes());
}

TEST(AbstractCom, ReceiveBufferIsBoundedDroppingOldestBytes)
{
    FakeCom com;
    // Two chunks of half the limit plus 10 make the limit plus 20, so the 20 oldest 0xAA bytes go;
    // 0xAA bytes still lead the buffer and 0xBB ends it.
    std::vector<uint8_t> chunk(CAbstractCom::RX_BUFFER_LIMIT / 2 + 10, 0xAA);
    com.deliver(chunk);
    chunk.assign(CAbstractCom::RX_BUFFER_LIMIT / 2 + 10, 0xBB);
    com.deliver(chunk);
    EXPECT_EQ(com.get_rx_dropped(), 20u);
    const auto taken = com.read_input_data();
    ASSERT_EQ(taken.size(), CAbstractCom::RX_BUFFER_LIMIT);
    EXPECT_EQ(taken.front(), 0xAA);
    EXPECT_EQ(taken.back(), 0xBB);
}

TEST(AbstractCom, StreamOffsetsCountEveryByteDroppedOrTaken)
{
    FakeCom com;
    uint64_t offset = 99;
    // With nothing buffered, the offset is still written: 0, the start of the stream.
    EXPECT_TRUE(com.read_input_data(offset).empty());
    EXPECT_EQ(offset, 0u);
    com.deliver({1, 2, 3});
    com.mark_write();
    EXPECT_EQ(com.get_write_boundary(), 3u);
    com.deliver({4});
    EXPECT_EQ(com.read_input_data(offset).size(), 4u);
    EXPECT_EQ(offset, 0u);
    // A single chunk five bytes over the limit loses its first five, so the next offset is 4 taken
    // before plus 5 dropped, 9.
    com.deliver(std::vector<uint8_t>(CAbstractCom::RX_BUFFER_LIMIT + 5, 0));
    EXPECT_EQ(com.read_input_data(offset).size(), CAbstractCom::RX_BUFFER_LIMIT);
    EXPECT_EQ(offset, 9u); // 4 taken before, 5 dropped
}
