// Our D2XX library over libftdi1, against scripted FTDI devices behind its
// libftdi1 seam: listing, open and set-up, the reader thread that fills the
// receive queue and signals the caller's event record, reads and writes,
// purges, and a device that fails.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <thread>
#include <vector>

#include "D2xxApi.h"
#include "ScriptedFtdi.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using std::chrono::milliseconds;

FT_STATUS status(int value)
{
    return static_cast<FT_STATUS>(value);
}

// Polls the condition every 1 ms for up to 5 s. It returns false on time-out, so an ASSERT_TRUE
// around it fails instead of hanging. The condition is checked before the deadline on each pass.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

// Each test starts with one scripted device (serial FT1) at index board, and an event record that
// has not been signalled.
class D2xxScripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptedFtdi::Device d;
        d.description = "FIP USB board";
        d.serial = "FT1";
        board = ftdi.add(d);
        // The record is set up here because tests hand its address to FT_SetEventNotification.
        // pending starts at 0, so signalled() starts false.
        pthread_mutex_init(&record.mutex, nullptr);
        pthread_cond_init(&record.cond, nullptr);
        record.pending = 0;
    }
    void TearDown() override
    {
        // Tests that close the handle themselves set it to nullptr, so it is not closed a second
        // time here.
        if (handle)
            FT_Close(handle);
        // The library's device list must not outlive the scripted devices.
        ftdi.unplug_all();
        uint32_t count = 0;
        // Listing after the unplug rebuilds the library's list from an empty scripted bus.
        FT_CreateDeviceInfoList(&count);
        // The record is destroyed only after FT_Close, once the handle no longer refers to it.
        pthread_cond_destroy(&record.cond);
        pthread_mutex_destroy(&record.mutex);
    }

    // FT_Open takes an index into the list built by the last FT_CreateDeviceInfoList, so the
    // listing must come first.
    void open()
    {
        uint32_t count = 0;
        ASSERT_EQ(FT_CreateDeviceInfoList(&count), status(FT_OK));
        ASSERT_EQ(FT_Open(0, &handle), status(FT_OK));
        ASSERT_NE(handle, nullptr);
    }

    void deliver(const Bytes& bytes)
    {
        // Each call adds one chunk to the scripted device's list.
        ftdi.with(board, [&](ScriptedFtdi::Device& d) { d.chunks.push_back(bytes); });
    }

    uint32_t queued()
    {
        uint32_t n = 0;
        // Uses EXPECT rather than ASSERT, so the helper can return a value and run inside
        // eventually's lambda.
        EXPECT_EQ(FT_GetQueueStatus(handle, &n), status(FT_OK));
        return n;
    }

    // Reads and clears pending under the record's mutex. Each call therefore reports only signals
    // raised since the previous call.
    bool signalled()
    {
        pthread_mutex_lock(&record.mutex);
        const bool pending = record.pending != 0;
        record.pending = 0;
        pthread_mutex_unlock(&record.mutex);
        return pending;
    }

    ScriptedFtdi ftdi;
    size_t board = 0;
    FT_HANDLE handle = nullptr;
    FT_EVENT_HANDLE record;
};

} // namespace

TEST_F(D2xxScripted, ListingDescribesEachDeviceAndMarksHeldOnes)
{
    ScriptedFtdi::Device other;
    // Not listed yet, since no FT_SetVIDPID call has named this pair.
    other.vendor = 0x1D50; // not an FTDI pair: listed only once it is asked for
    other.product = 0x6018;
    other.description = "Watcher";
    other.serial = "W1";
    other.bus = 3;
    other.address = 9;
    other.speed = LIBUSB_SPEED_FULL;
    ftdi.add(other);

    uint32_t count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), status(FT_OK));
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(FT_SetVIDPID(0x1D50, 0x6018), status(FT_OK));
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), status(FT_OK));
    ASSERT_EQ(count, 2u);
    FT_DEVICE_LIST_INFO_NODE nodes[2];
    uint32_t filled = 2;
    ASSERT_EQ(FT_GetDeviceInfoList(nodes, &filled), status(FT_OK));
    ASSERT_EQ(filled, 2u);
    // ID packs the vendor into the high 16 bits and the product into the low 16. The Watcher
    // entry, 0x1D50 and 0x6018, gives 0x1D506018.
    EXPECT_EQ(nodes[0].ID, 0x04036014u);
    EXPECT_EQ(nodes[0].Type, static_cast<uint32_t>(FT_DEVICE_232H));
    // LocId is bus << 8 | address, so the Watcher at bus 3, address 9 gives 0x0309.
    EXPECT_EQ(nodes[0].LocId, 0x0104u); // bus 1, address 4
    EXPECT_EQ(nodes[0].Flags, static_cast<uint32_t>(FT_FLAGS_HISPEED));
    EXPECT_STREQ(nodes[0].Description, "FIP USB board");
    EXPECT_STREQ(nodes[0].SerialNumber, "FT1");
    EXPECT_EQ(nodes[1].ID, 0x1D506018u);
    EXPECT_EQ(nodes[1].LocId, 0x0309u);
    // A full-speed device does not get the high-speed flag.
    EXPECT_EQ(nodes[1].Flags, 0u);
    EXPECT_STREQ(nodes[1].Description, "Watcher");

    // Held by this process: listed as opened, with the strings read before.
    ASSERT_EQ(FT_Open(0, &handle), status(FT_OK));
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), status(FT_OK));
    filled = 2;
    ASSERT_EQ(FT_GetDeviceInfoList(nodes, &filled), status(FT_OK));
    EXPECT_EQ(nodes[0].Flags & FT_FLAGS_OPENED, static_cast<uint32_t>(FT_FLAGS_OPENED));
    EXPECT_EQ(nodes[0].ftHandle, handle);
    EXPECT_STREQ(nodes[0].SerialNumber, "FT1");
    FT_HANDLE again = nullptr;
    // A device this process already holds cannot be opened a second time.
    EXPECT_EQ(FT_Open(0, &again), status(FT_DEVICE_NOT_OPENED));
    // The pair set above is library state, not fixture state, and TearDown does not clear it, so
    // it is cleared here.
    FT_SetVIDPID(0, 0);
}

TEST_F(D2xxScripted, SetUpReachesTheChipAndCloseReleasesIt)
{
    open();
    EXPECT_EQ(FT_ResetDevice(handle), status(FT_OK));
    EXPECT_EQ(FT_SetUSBParameters(handle, 8192, 16384), status(FT_OK));
    EXPECT_EQ(FT_SetBaudRate(handle, 115200), status(FT_OK));
    EXPECT_EQ(FT_SetFlowControl(handle, FT_FLOW_NONE, 0x11, 0x13), status(FT_OK));
    EXPECT_EQ(FT_SetLatencyTimer(handle, 10), status(FT_OK));
    EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), status(FT_OK));
    // Values the chip cannot take are refused before they reach it.
    EXPECT_EQ(FT_SetUSBParameters(handle, 32, 16384), status(FT_INVALID_PARAMETER));
    EXPECT_EQ(FT_SetBaudRate(handle, 0), status(FT_INVALID_BAUD_RATE));
    EXPECT_EQ(FT_SetLatencyTimer(handle, 1), status(FT_INVALID_PARAMETER));
    // The scripted device still holds the accepted values, which shows the refused calls above
    // never reached it.
    ftdi.with(board, [](ScriptedFtdi::Device& d) {
        EXPECT_TRUE(d.open);
        EXPECT_EQ(d.resets, 1);
        EXPECT_EQ(d.read_chunk, 8192u);
        EXPECT_EQ(d.write_chunk, 16384u);
        EXPECT_EQ(d.baud_rate, 115200);
        EXPECT_EQ(d.flow_control, SIO_DISABLE_FLOW_CTRL);
        EXPECT_EQ(d.latency, 10);
    });
    // The count is taken before FT_Close, so the drop can be measured relative to it.
    const int references = ftdi.get<int>(board, [](ScriptedFtdi::Device& d) { return d.references; });
    EXPECT_EQ(FT_Close(handle), status(FT_OK));
    handle = nullptr;
    EXPECT_FALSE(ftdi.get<bool>(board, [](ScriptedFtdi::Device& d) { return d.open; }));
    // The open's own reference to the device is given back.
    EXPECT_EQ(ftdi.get<int>(board, [](ScriptedFtdi::Device& d) { return d.references; }), references - 1);
}

TEST_F(D2xxScripted, ReaderThreadQueuesBytesAndSignalsTheEventRecord)
{
    open();
    ASSERT_EQ(FT_SetEventNotification(handle, FT_EVENT_RXCHAR, &record), status(FT_OK));
    // Two chunks, of 2 and 3 bytes, must add up to 5 in a single queue.
    deliver({0x80, 0xA0});
    deliver({0x00, 0x00, 0x00});
    ASSERT_TRUE(eventually([&] { return queued() == 5; }));
    EXPECT_TRUE(signalled());
    uint8_t buffer[8] = {};
    uint32_t got = 0;
    EXPECT_EQ(FT_Read(handle, buffer, 5, &got), status(FT_OK));
    EXPECT_EQ(Bytes(buffer, buffer + got), (Bytes{0x80, 0xA0, 0x00, 0x00, 0x00}));
    EXPECT_EQ(queued(), 0u);

    const Bytes request{0x90, 0x15, 0x01, 0x00, 0x00};
    uint32_t written = 0;
    EXPECT_EQ(FT_Write(handle, request.data(), 5, &written), status(FT_OK));
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(ftdi.get<Bytes>(board, [](ScriptedFtdi::Device& d) { return d.written; }), request);

    // rx and tx start at 9, so the zeros show that the call wrote them.
    uint32_t rx = 9, tx = 9, events = 0;
    EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &events), status(FT_OK));
    EXPECT_EQ(rx, 0u);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(events & FT_EVENT_RXCHAR, static_cast<uint32_t>(FT_EVENT_RXCHAR));
}

// With a read time-out a read returns what came within it; with none it
// waits until every byte asked for is there.
TEST_F(D2xxScripted, ReadWaitsWithinItsTimeOutOrForEveryByte)
{
    open();
    ASSERT_EQ(FT_SetTimeouts(handle, 100, 100), status(FT_OK));
    deliver({1, 2});
    ASSERT_TRUE(eventually([&] { return queued() == 2; }));
    uint8_t buffer[4] = {};
    uint32_t got = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FT_Read(handle, buffer, 4, &got), status(FT_OK));
    // Only 2 of the 4 bytes ever arrive, so the read uses up its whole 100 ms time-out. The 90 ms
    // bound leaves room for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(90));
    EXPECT_EQ(Bytes(buffer, buffer + got), (Bytes{1, 2}));

    ASSERT_EQ(FT_SetTimeouts(handle, 0, 100), status(FT_OK));
    // The bytes come from another thread, so the read below can end only once that delivery
    // reaches the queue. The join waits until after the read.
    std::thread late([&] { deliver({3, 4, 5}); });
    EXPECT_EQ(FT_Read(handle, buffer, 3, &got), status(FT_OK));
    late.join();
    EXPECT_EQ(Bytes(buffer, buffer + got), (Bytes{3, 4, 5}));
}

TEST_F(D2xxScripted, PurgeEmptiesTheQueueAndFlushesTheChip)
{
    open();
    deliver({1, 2, 3});
    ASSERT_TRUE(eventually([&] { return queued() == 3; }));
    // RX purge only empties the library's queue. The scripted device's flush counters show what
    // reached the chip.
    EXPECT_EQ(FT_Purge(handle, FT_PURGE_RX), status(FT_OK));
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(FT_Purge(handle, FT_PURGE_TX), status(FT_OK));
    ftdi.with(board, [](ScriptedFtdi::Device& d) {
        EXPECT_EQ(d.rx_flushes, 1);
        EXPECT_EQ(d.tx_flushes, 1);
    });
}

// An unplugged or failing chip: the reader stops, the event record is woken
// so that its waiter looks at the status, the status says so, and a read that
// waits for more than is queued ends at once instead of waiting for ever.
TEST_F(D2xxScripted, FailingDeviceWakesTheRecordAndFailsStatusAndReads)
{
    open();
    ASSERT_EQ(FT_SetEventNotification(handle, FT_EVENT_RXCHAR, &record), status(FT_OK));
    deliver({7});
    ASSERT_TRUE(eventually([&] { return queued() == 1; }));
    // Clears the signal raised by byte 7, so the next true can only come from the failure.
    signalled();
    // From now on the scripted device's reads fail with LIBUSB_ERROR_NO_DEVICE.
    ftdi.with(board, [](ScriptedFtdi::Device& d) { d.read_status = LIBUSB_ERROR_NO_DEVICE; });
    ASSERT_TRUE(eventually([&] { return signalled(); }));
    uint32_t rx = 0, tx = 0, events = 0;
    EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &events), status(FT_IO_ERROR));
    uint8_t buffer[4] = {};
    uint32_t got = 0;
    EXPECT_EQ(FT_Read(handle, buffer, 4, &got), status(FT_IO_ERROR));
    EXPECT_EQ(got, 1u); // what came before the failure is still handed out
    EXPECT_EQ(buffer[0], 7);
    // Close still succeeds on a device that has failed.
    EXPECT_EQ(FT_Close(handle), status(FT_OK));
    handle = nullptr;
}

TEST_F(D2xxScripted, DeviceThatCannotBeOpenedIsNotOpened)
{
    // The scripted open returns a negative status for this device.
    ftdi.with(board, [](ScriptedFtdi::Device& d) { d.open_status = -5; });
    uint32_t count = 0;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), status(FT_OK));
    // The handle is preset to a non-null value, so the check below shows FT_Open cleared it on
    // failure.
    FT_HANDLE h = reinterpret_cast<FT_HANDLE>(1);
    EXPECT_EQ(FT_Open(0, &h), status(FT_DEVICE_NOT_OPENED));
    EXPECT_EQ(h, nullptr);
}
