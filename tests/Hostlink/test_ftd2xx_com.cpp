/*
 * Tests the FTDI USB transport against a test double of the D2XX library. The double lists
 * devices, records each library call as text, fails chosen calls, and joins a device either to a
 * raw socket pair or to the simulated card over TCP. The fixture resets the double before and
 * after each test and opens one board whose far end the test writes with send and reads with
 * board_reads. The tests cover the order of the set-up and closing calls, bytes in both
 * directions, codes for failing steps and statuses, and listing lookups. They also check that
 * unplugging, a closed board end, a purge or a pending read never leaves the transport stuck or
 * open.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CHostlink.h"
#include "CUsbFtd2xxCom.h"
#include "Ftd2xx.h"
#include "Ftd2xxDouble.h"
#include "QdxErrors.h"
#include "RawPeer.h"
#include "TransportChecks.h"
#include "WaitFor.h"

namespace {

typedef std::vector<uint8_t> Bytes;
namespace dbl = ftd2xx_double;

// Builds a listing entry for the double; loc_id defaults to 0, and the fields not set here (flags,
// id) keep their DeviceEntry defaults.
dbl::DeviceEntry entry(const std::string& serial, const std::string& description, uint32_t loc_id = 0)
{
    dbl::DeviceEntry s;
    s.serial_number = serial;
    s.description = description;
    s.loc_id = loc_id;
    return s;
}

// Reads what the transport wrote to the board's end, up to n bytes.
Bytes board_reads(int fd, size_t n)
{
    Bytes got;
    while (got.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            break;
        uint8_t buf[4096];
        const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
        if (r <= 0)
            break;
        got.insert(got.end(), buf, buf + r);
    }
    return got;
}

// TearDown destroys the transport before it closes the board's end and resets the double, so the
// double's state lasts as long as the transport that uses it.
class Ftd2xxComTest : public ::testing::Test {
protected:
    void SetUp() override { dbl::reset(); }
    void TearDown() override
    {
        com.reset();
        if (board >= 0)
            ::close(board);
        dbl::reset();
    }

    // One board on a raw socket pair, opened by the transport.
    void open_board()
    {
        // Location 0x0101 is checked again later through LocId; attach_raw joins device index 0 to
        // a socket pair and returns the test's end of it.
        dbl::add_device(entry("FT1", "FIP USB board", 0x0101));
        board = dbl::attach_raw(0);
        ASSERT_GE(board, 0);
        com.reset(new CUsbFtd2xxCom());
        ASSERT_EQ(com->load(), 0u);
        ASSERT_EQ(com->open_by_index(0), 0u);
        ASSERT_TRUE(com->is_open());
    }

    Bytes receive(size_t n) { return receive_bytes(*com, n); }

    std::unique_ptr<CUsbFtd2xxCom> com;
    // -1 means there is no socket for TearDown to close.
    int board = -1;
};

} // namespace

TEST_F(Ftd2xxComTest, OpenRunsTheBoardSetUpInOrder)
{
    open_board();
    // Purge masks follow D2XX: 1 is receive, 2 is transmit, 3 is both. The flow-control arguments
    // 17 and 19 are the XON and XOFF characters. The log must match this list exactly, including
    // the second full purge after configuration.
    const std::vector<std::string> expected = {
        "FT_Open(0)",
        "FT_ResetDevice(dev0)",
        "FT_Purge(dev0, 3)",
        "FT_SetUSBParameters(dev0, 8192, 16384)",
        "FT_SetBaudRate(dev0, 115200)",
        "FT_SetTimeouts(dev0, 0, 100)",
        "FT_SetDataCharacteristics(dev0, 8, 0, 0)",
        "FT_SetFlowControl(dev0, 0, 17, 19)",
        "FT_Purge(dev0, 3)",
        "FT_SetLatencyTimer(dev0, 10)",
        // the receive thread's start
        "FT_Purge(dev0, 2)",
        "FT_Purge(dev0, 1)",
        "FT_SetEventNotification(dev0, 1, record)",
        // the description of the opened port
        "FT_CreateDeviceInfoList()",
        "FT_GetDeviceInfoList(1)",
    };
    EXPECT_EQ(dbl::call_texts(false), expected);
    EXPECT_TRUE(dbl::notification_registered(0));

    // Once the port is open, the info comes from the device list; TypeCo 0 marks this transport.
    const auto info = com->get_com_info();
    EXPECT_EQ(info->TypeCo, 0);
    EXPECT_EQ(info->SerialNumber, "FT1");
    EXPECT_EQ(info->Description, "FIP USB board");
    EXPECT_EQ(static_cast<CUsbFtd2xxComInfo&>(*info).LocId, 0x0101u);

    // Clearing the log leaves only close's own calls to compare; a second close finds nothing
    // open.
    dbl::clear_calls();
    EXPECT_EQ(com->close(), 0u);
    const std::vector<std::string> closing = {"FT_Purge(dev0, 2)", "FT_Purge(dev0, 1)", "FT_Purge(dev0, 3)",
                                              "FT_ResetDevice(dev0)", "FT_Close(dev0)"};
    EXPECT_EQ(dbl::call_texts(false), closing);
    EXPECT_FALSE(com->is_open());
    EXPECT_EQ(com->close(), HL_ERR_COM_CLOSED);
}

TEST_F(Ftd2xxComTest, BytesTravelBothWaysAndLargeBurstsArriveWhole)
{
    open_board();
    const Bytes request{0x90, 0x10, 0x01, 0x00, 0x00};
    EXPECT_EQ(com->write(request.data(), 5), 0u);
    EXPECT_EQ(board_reads(board, 5), request);

    // More than one pass buffer waiting at once: every byte, in order, exactly once.
    Bytes burst(150000);
    // Multiplying by the odd number 7 and truncating to a byte gives a pattern that repeats every
    // 256 bytes, with neighbours always different (i = 37 gives 259, stored as 3). Any lost,
    // doubled or reordered byte therefore shows.
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(::send(board, burst.data(), burst.size(), MSG_NOSIGNAL), static_cast<ssize_t>(burst.size()));
    EXPECT_EQ(receive(burst.size()), burst);
    EXPECT_GT(com->get_cp_listening_loop_with_data(), 0);
}

TEST_F(Ftd2xxComTest, FailingSetUpStepClosesTheDeviceAgain)
{
    // Each row fails one set-up step once. Known statuses map to 0x3010203C plus the status:
    // FT_IO_ERROR (4) gives 0x30102040 and FT_NOT_SUPPORTED (17) gives 0x3010204D. Status 77 lies
    // outside the table and gets the other-error code 0x3010204E.
    const struct {
        const char* function;
        FT_STATUS status;
        QDX_ERROR_CODE code;
    } cases[] = {
        {"FT_ResetDevice", FT_IO_ERROR, 0x30102040},
        {"FT_SetUSBParameters", FT_INVALID_PARAMETER, 0x30102042},
        {"FT_SetBaudRate", FT_INVALID_BAUD_RATE, 0x30102043},
        {"FT_SetTimeouts", FT_OTHER_ERROR, 0x3010204E},
        {"FT_SetLatencyTimer", 77, 0x3010204E}, // a status the library should not give
        {"FT_SetEventNotification", FT_NOT_SUPPORTED, 0x3010204D},
    };
    dbl::add_device(entry("FT1", "FIP USB board"));
    for (const auto& c : cases) {
        dbl::clear_calls();
        dbl::fail_next(c.function, c.status);
        // A fresh transport each round, so no round inherits state from the previous failed open.
        CUsbFtd2xxCom ftdi;
        ftdi.load();
        EXPECT_EQ(ftdi.open_by_index(0), c.code) << c.function;
        EXPECT_FALSE(ftdi.is_open()) << c.function;
        EXPECT_EQ(dbl::open_count(), 0u) << c.function;
        EXPECT_EQ(dbl::call_texts(false).back(), "FT_Close(dev0)") << c.function;
        // 255 is the TypeCo given when no port is described.
        EXPECT_EQ(ftdi.get_com_info()->TypeCo, 255) << c.function;
    }
}

TEST_F(Ftd2xxComTest, NoDeviceGivesEmptyListingAndTheOpenStatus)
{
    // With no device the listing is empty and index 0 has TypeCo 255. Opening gives 0x3010203E,
    // which is 0x3010203C plus FT_DEVICE_NOT_FOUND (2).
    EXPECT_TRUE(CUsbFtd2xxCom::get_all_com_info_list().empty());
    EXPECT_EQ(CUsbFtd2xxCom::get_com_info_by_index(0)->TypeCo, 255);
    CUsbFtd2xxCom ftdi;
    ftdi.load();
    EXPECT_EQ(ftdi.open_by_index(0), 0x3010203Eu); // "Cannot find device."
    EXPECT_FALSE(ftdi.is_open());
    // A failing list creation yields an empty listing even though a device is now present.
    dbl::fail_next("FT_CreateDeviceInfoList", FT_IO_ERROR);
    dbl::add_device(entry("FT1", "FIP USB board"));
    EXPECT_TRUE(CUsbFtd2xxCom::get_all_com_info_list().empty());
}

TEST_F(Ftd2xxComTest, ListingLookups)
{
    // FT2 is marked as opened elsewhere (IsUsed 1) and carries an id; FT1 and FT2 share both their
    // description and location 0x0202.
    dbl::DeviceEntry elsewhere = entry("FT2", "FIP USB board", 0x0202);
    elsewhere.flags = FT_FLAGS_OPENED;
    elsewhere.id = 0x04036001;
    dbl::add_device(entry("FT1", "FIP USB board", 0x0202));
    dbl::add_device(elsewhere);
    dbl::add_device(entry("FT3", "Watcher", 0x0303));

    const auto list = CUsbFtd2xxCom::get_all_com_info_list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->IsUsed, 0);
    EXPECT_EQ(list[1]->IsUsed, 1);
    EXPECT_EQ(list[2]->Index, 2u);
    EXPECT_EQ(list[2]->TypeCo, 0);

    const auto same_name = CUsbFtd2xxCom::get_com_info_by_name("FIP USB board");
    ASSERT_EQ(same_name.size(), 2u);
    EXPECT_EQ(same_name[0]->SerialNumber, "FT1");
    EXPECT_EQ(same_name[1]->SerialNumber, "FT2");
    // By location, the later of two entries sharing it is returned, and an unknown location gives
    // TypeCo 255; lookups by name, id or serial return every match in listing order.
    EXPECT_EQ(CUsbFtd2xxCom::get_com_info_by_locid(0x0202)->SerialNumber, "FT2"); // the later one
    EXPECT_EQ(CUsbFtd2xxCom::get_com_info_by_locid(0x9999)->TypeCo, 255);
    EXPECT_EQ(CUsbFtd2xxCom::get_com_info_by_id(0x04036001).size(), 1u);
    EXPECT_EQ(CUsbFtd2xxCom::get_com_info_by_sn("FT3")[0]->Description, "Watcher");
    EXPECT_EQ(CUsbFtd2xxCom::get_com_info_by_index(1)->SerialNumber, "FT2");
}

TEST_F(Ftd2xxComTest, StatusMapGivesTheTableAndOtherErrorForUnknownStatuses)
{
    CUsbFtd2xxCom ftdi;
    ftdi.load();
    // FT_OK gives 0, and 1 to 19 give 0x3010203C plus the status, so FT_INVALID_HANDLE (1) gives
    // 0x3010203D.
    EXPECT_EQ(ftdi.map_status(FT_OK), 0u);
    for (FT_STATUS s = 1; s <= 19; ++s)
        EXPECT_EQ(ftdi.map_status(s), 0x3010203Cu + s) << s;
    // Lookups use the status's low 16 bits; 0x10000 is not success for all that.
    EXPECT_EQ(ftdi.map_status(0x10001), 0x3010203Du);
    // 20 and 255 lie outside the table. 0x10000 has low bits 0, yet it is not FT_OK. All three
    // must give the other-error code, and the same on a second call.
    for (FT_STATUS s : {20u, 255u, 0x10000u}) {
        EXPECT_EQ(ftdi.map_status(s), HL_ERR_FTDI_OTHER_ERROR) << s;
        EXPECT_EQ(ftdi.map_status(s), HL_ERR_FTDI_OTHER_ERROR) << s; // nothing was learned as success
    }
    EXPECT_STREQ(get_qdx_error(0x3010203D), "Error 0x3010203d - UsbFtd2xxCom Type - Invalid handle.");
    EXPECT_STREQ(get_qdx_error(0x3010204F), "Error 0x3010204f - UsbFtd2xxCom Type - Device list not ready.");
}

TEST_F(Ftd2xxComTest, FatalStatusClosesTheTransport)
{
    open_board();
    // The transport closes itself and releases the device handle (open_count 0), so later writes
    // and closes give HL_ERR_COM_CLOSED.
    dbl::unplug(0);
    EXPECT_TRUE(wait_for([&] { return !com->is_open(); }));
    EXPECT_EQ(dbl::open_count(), 0u);
    const Bytes data{1};
    EXPECT_EQ(com->write(data.data(), 1), HL_ERR_COM_CLOSED);
    EXPECT_EQ(com->close(), HL_ERR_COM_CLOSED);
}

TEST_F(Ftd2xxComTest, BoardEndClosingClosesTheTransport)
{
    // Closing only the board's socket must close the transport; board is set to -1 so TearDown
    // does not close it again.
    open_board();
    ::close(board);
    board = -1;
    EXPECT_TRUE(wait_for([&] { return !com->is_open(); }));
}

TEST_F(Ftd2xxComTest, ShortAndFailedWrites)
{
    open_board();
    const Bytes data{1, 2, 3, 4, 5};
    // With device 0's writes capped at 2 bytes, a 5-byte write comes up short.
    // FT_FAILED_TO_WRITE_DEVICE (10) maps to 0x30102046. Neither failure closes the transport.
    dbl::limit_writes(0, 2);
    EXPECT_EQ(com->write(data.data(), 5), HL_ERR_FTDI_SHORT_WRITE);
    dbl::limit_writes(0, UINT32_MAX);
    dbl::fail_next("FT_Write", FT_FAILED_TO_WRITE_DEVICE);
    EXPECT_EQ(com->write(data.data(), 5), 0x30102046u);
    EXPECT_TRUE(com->is_open());
}

// A purge between the receive loop's queue status and its read (a caller's
// purge_rx, or close) must not leave the loop reading bytes that are gone:
// with a read time-out of 0 that read would wait for ever, holding the device.
TEST_F(Ftd2xxComTest, BytesPurgedBeforeTheReceiveLoopReadsThemNeverBlockTheLink)
{
    open_board();
    dbl::clear_calls();
    // The double purges device 0's receive side right after its next queue status. Waiting for
    // that call in the log makes sure the receive loop reached that point before the write starts.
    dbl::purge_after_queue_status(0);
    const Bytes stale{0x80, 0xA0, 0x00};
    ASSERT_EQ(::send(board, stale.data(), stale.size(), MSG_NOSIGNAL), 3);
    ASSERT_TRUE(wait_for([] {
        const auto texts = dbl::call_texts();
        return std::find(texts.begin(), texts.end(), "FT_GetQueueStatus(dev0)") != texts.end();
    }));

    std::atomic<bool> written{false};
    // rc starts non-zero, so a write that never returned cannot pass as success.
    QDX_ERROR_CODE rc = 1;
    std::thread writer([&] {
        const Bytes request{0x90, 0x15, 0x01, 0x00, 0x00, 0x00, 0x00};
        rc = com->write(request.data(), static_cast<uint32_t>(request.size()));
        written = true;
    });
    const bool in_time = wait_for([&] { return written.load(); });
    if (!in_time)
        dbl::unplug(0); // releases the stuck read, so that the test ends
    writer.join();
    ASSERT_TRUE(in_time) << "the write waited for the receive loop's read";
    EXPECT_EQ(rc, 0u);

    // The receive loop still runs after the purge: a later reply reaches the caller.
    const Bytes fresh{0x80, 0xA0, 0x00, 0x00, 0x00};
    ASSERT_EQ(::send(board, fresh.data(), fresh.size(), MSG_NOSIGNAL), 5);
    EXPECT_EQ(receive(fresh.size()), fresh);
    EXPECT_EQ(com->close(), 0u);
}

// Opening an open transport (a second HLConnect) opens it afresh instead of
// waiting for its receive thread, which never ends while the board is open.
TEST_F(Ftd2xxComTest, OpeningAnOpenTransportOpensItAfresh)
{
    open_board();
    // The second open runs on another thread so that a hang shows as a bounded failure; open_count
    // 1 shows the reopened handle replaced the old one rather than adding to it.
    BackgroundCall second([&] { return com->open_by_index(0); });
    EXPECT_TRUE(second.finishes());
    EXPECT_EQ(second.result(), 0u);
    EXPECT_TRUE(com->is_open());
    EXPECT_EQ(dbl::open_count(), 1u);
    const Bytes reply{0x80, 0xA0, 0x00, 0x00, 0x00};
    ASSERT_EQ(::send(board, reply.data(), reply.size(), MSG_NOSIGNAL), 5);
    EXPECT_EQ(receive(5), reply);
}

// A read on an idle board waits, but never with the device held across the
// wait: a write goes out meanwhile, and close ends the read.
TEST_F(Ftd2xxComTest, ReadOnAnIdleBoardLeavesWriteAndCloseFree)
{
    open_board();
    uint8_t buffer[4];
    // The read waits on another thread while the write must still go out; close must end that read
    // with HL_ERR_COM_CLOSED.
    BackgroundCall reader([&] { return com->read(buffer, sizeof buffer); });
    const Bytes request{0x90, 0x15, 0x01, 0x00, 0x00};
    EXPECT_EQ(com->write(request.data(), 5), 0u);
    EXPECT_EQ(board_reads(board, 5), request);
    EXPECT_EQ(com->close(), 0u);
    EXPECT_TRUE(reader.finishes());
    EXPECT_EQ(reader.result(), HL_ERR_COM_CLOSED);
}

TEST_F(Ftd2xxComTest, OperationsOnAClosedTransport)
{
    CUsbFtd2xxCom ftdi;
    expect_closed_usb_transport_refuses(ftdi);
    // A transport that was never opened makes no library call at all.
    EXPECT_TRUE(dbl::calls().empty());
}

TEST_F(Ftd2xxComTest, CardClientLosesAnUnpluggedBoard)
{
    dbl::add_device(entry("FT1", "FIP USB board"));
    board = dbl::attach_raw(0);
    // Type 0 is this FTDI transport. After the unplug, requests give HL_ERR_COM_CLOSED, and
    // disconnect still returns 0.
    CHostlink card(0);
    ASSERT_EQ(card.connect(0), 0u);
    ASSERT_TRUE(card.is_open());
    dbl::unplug(0);
    EXPECT_TRUE(wait_for([&] { return !card.is_open(); }));
    EXPECT_EQ(card.rq_read_sn(1, false), HL_ERR_COM_CLOSED);
    EXPECT_EQ(card.disconnect(), 0u);
}

// The double's link to the simulated card: each write is one record, the
// card's acknowledgements are dropped and its records' bytes are received.
TEST_F(Ftd2xxComTest, CardLinkCarriesRecords)
{
    RawPeer card;
    dbl::add_device(entry("FT1", "FIP USB board"));
    dbl::attach_card(0, static_cast<uint16_t>(card.port()));
    com.reset(new CUsbFtd2xxCom());
    com->load();
    ASSERT_EQ(com->open_by_index(0), 0u);
    ASSERT_TRUE(card.accept_client());
    const Bytes request{0x90, 0x10, 0x01, 0x00, 0x00};
    EXPECT_EQ(com->write(request.data(), 5), 0u);
    // Each record is an 8-character right-aligned decimal length followed by that many bytes: "
    // 5" plus the 5 request bytes makes 13. In the card's answer, "       0" is an acknowledgement
    // that gets dropped, and "       2" carries the 2 reply bytes.
    EXPECT_EQ(card.read_exactly(13), (Bytes{' ', ' ', ' ', ' ', ' ', ' ', ' ', '5', 0x90, 0x10, 0x01, 0x00, 0x00}));
    card.send(std::string("       0       2") + std::string("\x80\xA0", 2));
    EXPECT_EQ(receive(2), (Bytes{0x80, 0xA0}));
    EXPECT_EQ(com->close(), 0u);

    // A card that closes the link unplugs the device.
    ASSERT_EQ(com->open_by_index(0), 0u);
    // The reopen made a new connection: the old one is closed, then the new one is accepted and
    // closed, which must unplug the device.
    card.close_client();
    ASSERT_TRUE(card.accept_client());
    card.close_client();
    EXPECT_TRUE(wait_for([&] { return !com->is_open(); }));
}

TEST_F(Ftd2xxComTest, SilentBoardGivesTheExecNoReplyCode)
{
    dbl::add_device(entry("FT1", "FIP USB board"));
    board = dbl::attach_raw(0);
    CHostlink card(0);
    ASSERT_EQ(card.connect(0), 0u);
    // With a 50 ms reply time-out the silent board yields the exec-by-id no-reply code. The frame
    // still went out exactly as IProtocol built it, and the link stays open.
    card.set_timeout_for_reply(50);
    const Bytes command{0x12, 0x34};
    uint8_t reply[512];
    uint16_t reply_length = 0;
    EXPECT_EQ(card.rq_exec_by_id(1, 0x21, 2, command.data(), &reply_length, reply, sizeof reply, false),
              HL_ERR_NO_REPLY_EXEC_BY_ID);
    const Bytes frame = IProtocol::exec_by_id(1, 0x21, 2, command.data(), false);
    EXPECT_EQ(board_reads(board, frame.size()), frame);
    EXPECT_TRUE(card.is_open());
}

TEST(Ftd2xxWrappers, PassThroughOrReportNotSupported)
{
    dbl::reset();
    // Statuses pass through unmapped, and the latency-timer and cycle-port wrappers report
    // FT_NOT_SUPPORTED even with a null handle.
    EXPECT_EQ(Ftd2xx::set_vid_pid(0x0403, 0x6014), static_cast<FT_STATUS>(FT_OK));
    uint32_t vendor = 0, product = 0;
    dbl::vid_pid(vendor, product);
    EXPECT_EQ(vendor, 0x0403u);
    EXPECT_EQ(product, 0x6014u);
    dbl::fail_next("FT_SetVIDPID", 42);
    EXPECT_EQ(Ftd2xx::set_vid_pid(1, 2), 42u); // statuses come back unmapped
    uint8_t latency = 0;
    EXPECT_EQ(Ftd2xx::get_latency_timer(nullptr, &latency), static_cast<FT_STATUS>(FT_NOT_SUPPORTED));
    EXPECT_EQ(Ftd2xx::cycle_port(nullptr), static_cast<FT_STATUS>(FT_NOT_SUPPORTED));
}
