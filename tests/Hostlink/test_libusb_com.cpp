#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CHostlink.h"
#include "CUsbLibUsbCom.h"
#include "FakeLibUsb.h"
#include "QdxErrors.h"
#include "TransportChecks.h"
#include "WaitFor.h"

namespace {

typedef std::vector<uint8_t> Bytes;

FakeLibUsb::Device board(const std::string& product, const std::string& serial)
{
    FakeLibUsb::Device d;
    d.vendor = 0x1D50;
    d.product = 0x6018;
    d.product_string = product;
    d.serial_string = serial;
    return d;
}

class LibUsbComTest : public ::testing::Test {
protected:
    Bytes receive(CUsbLibUsbCom& com, size_t n) { return receive_bytes(com, n); }

    FakeLibUsb usb;
};

} // namespace

TEST_F(LibUsbComTest, StatusMapGivesTheTableAndOtherErrorForUnknownStatuses)
{
    CUsbLibUsbCom com;
    EXPECT_EQ(com.load(), 0u);
    const struct {
        int status;
        QDX_ERROR_CODE code;
    } cases[] = {
        {0, 0},           {-1, 0x30105000}, {-2, 0x30105001},  {-3, 0x30105002},  {-4, 0x30105003},
        {-5, 0x30105004}, {-6, 0x30105005}, {-7, 0x30105006},  {-8, 0x30105007},  {-9, 0x30105008},
        {-10, 0x30105009}, {-11, 0x3010500A}, {-12, 0x3010500B}, {-99, 0x3010500C},
        // Not in the table: a failure all the same, and asking twice changes nothing.
        {-50, 0x3010500C}, {-50, 0x3010500C}, {7, 0x3010500C}, {0x10000, 0x3010500C},
    };
    for (const auto& c : cases)
        EXPECT_EQ(com.map_status(c.status), c.code) << c.status;
    EXPECT_STREQ(get_qdx_error(0x3010500C), "Error 0x3010500c - CUsbLibUsbCom Type - Other error.");
}

TEST_F(LibUsbComTest, ListingDescribesEveryDeviceInListOrder)
{
    FakeLibUsb::Device fast = board("FIP board", "SN-1");
    fast.speed = LIBUSB_SPEED_HIGH;
    fast.endpoints = {0x81, 0x01, 0x02, 0x83}; // a later endpoint of a direction replaces an earlier one
    FakeLibUsb::Device held = board("Held", "SN-2");
    held.claim_status = LIBUSB_ERROR_BUSY;
    held.speed = LIBUSB_SPEED_SUPER;
    FakeLibUsb::Device locked = board("Locked", "SN-3");
    locked.open_status = LIBUSB_ERROR_ACCESS;
    FakeLibUsb::Device broken = board("Broken", "SN-4");
    broken.descriptor_status = LIBUSB_ERROR_IO; // ends the walk
    for (const auto& d : {fast, held, locked, broken, board("After", "SN-5")})
        usb.add(d);

    const auto list = CUsbLibUsbCom::get_all_com_info_list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->Index, 0u);
    EXPECT_EQ(list[0]->TypeCo, 5);
    EXPECT_EQ(list[0]->VendorID, 0x1D50);
    EXPECT_EQ(list[0]->ProductID, 0x6018);
    EXPECT_EQ(list[0]->Description, "FIP board");
    EXPECT_EQ(list[0]->SerialNumber, "SN-1");
    EXPECT_EQ(list[0]->IsHighSpeed, 1);
    EXPECT_EQ(list[0]->EndPointIn, 0x83);
    EXPECT_EQ(list[0]->EndPointOut, 0x02);
    EXPECT_EQ(list[0]->IsUsed, 0);
    EXPECT_EQ(list[1]->IsUsed, 1);
    EXPECT_EQ(list[1]->IsSuperSpeed, 1);
    EXPECT_EQ(list[2]->IsUsed, 0); // cannot be opened: nothing known beyond its descriptor
    EXPECT_EQ(list[2]->Description, "");
    EXPECT_EQ(list[2]->EndPointIn, 0);
    EXPECT_EQ(usb.contexts(), 0);

    EXPECT_EQ(CUsbLibUsbCom::get_com_info_by_sn("SN-2").size(), 1u);
    ASSERT_EQ(CUsbLibUsbCom::get_com_info_by_name("FIP board").size(), 1u);
    EXPECT_TRUE(CUsbLibUsbCom::get_com_info_by_name("Locked").empty()); // its strings could not be read
    EXPECT_EQ(CUsbLibUsbCom::get_com_info_by_index(9)->TypeCo, 255);
}

TEST_F(LibUsbComTest, ListingFailuresGiveAnEmptyList)
{
    usb.add(board("FIP board", "SN-1"));
    usb.init_status = LIBUSB_ERROR_OTHER;
    EXPECT_TRUE(CUsbLibUsbCom::get_all_com_info_list().empty());
    usb.init_status = 0;
    usb.list_status = LIBUSB_ERROR_NO_MEM;
    EXPECT_TRUE(CUsbLibUsbCom::get_all_com_info_list().empty());
    EXPECT_EQ(usb.contexts(), 0);
}

TEST_F(LibUsbComTest, OpenExchangesBytesOverTheBulkEndpoints)
{
    const size_t i = usb.add(board("FIP board", "SN-1"));
    CUsbLibUsbCom com;
    ASSERT_EQ(com.load(), 0u);
    ASSERT_EQ(com.open_by_index(0), 0u);
    ASSERT_TRUE(com.is_open());
    const auto info = com.get_com_info();
    EXPECT_EQ(info->TypeCo, 5);
    EXPECT_EQ(info->IsUsed, 1);
    EXPECT_EQ(info->SerialNumber, "SN-1");

    const Bytes request{0x90, 0x10, 0x01, 0x00, 0x00};
    EXPECT_EQ(com.write(request.data(), 5), 0u);
    EXPECT_EQ(usb.get<Bytes>(i, [](FakeLibUsb::Device& d) { return d.out_bytes; }), request);

    usb.with(i, [](FakeLibUsb::Device& d) {
        d.in_chunks.push_back({0x80, 0xA0});
        d.in_chunks.push_back({0x00, 0x00});
    });
    EXPECT_EQ(receive(com, 4), (Bytes{0x80, 0xA0, 0x00, 0x00}));

    EXPECT_EQ(com.purge_rx(), 0u);
    EXPECT_EQ(com.purge_tx(), 0u);
    EXPECT_EQ(com.close(), 0u);
    EXPECT_EQ(com.close(), HL_ERR_COM_CLOSED);
    EXPECT_FALSE(usb.get<bool>(i, [](FakeLibUsb::Device& d) { return d.open || d.claimed; }));
    EXPECT_EQ(usb.contexts(), 0);
}

TEST_F(LibUsbComTest, OpenPastTheEndIsNotFoundAndStaysClosed)
{
    usb.add(board("FIP board", "SN-1"));
    CUsbLibUsbCom com;
    com.load();
    EXPECT_EQ(com.open_by_index(1), HL_ERR_LIBUSB_NOT_FOUND);
    EXPECT_FALSE(com.is_open());
    EXPECT_EQ(com.get_com_info()->TypeCo, 255);
    EXPECT_EQ(usb.contexts(), 0);
}

TEST_F(LibUsbComTest, OpenFailuresGiveTheMappedStatusAndReleaseTheDevice)
{
    FakeLibUsb::Device busy = board("Busy", "SN-1");
    busy.claim_status = LIBUSB_ERROR_BUSY;
    FakeLibUsb::Device locked = board("Locked", "SN-2");
    locked.open_status = LIBUSB_ERROR_ACCESS;
    usb.add(busy);
    usb.add(locked);
    CUsbLibUsbCom com;
    com.load();
    EXPECT_EQ(com.open_by_index(0), 0x30105005u);
    EXPECT_FALSE(usb.get<bool>(0, [](FakeLibUsb::Device& d) { return d.open; }));
    EXPECT_EQ(com.open_by_index(1), 0x30105002u);
    EXPECT_FALSE(com.is_open());
    EXPECT_EQ(usb.contexts(), 0);
    usb.init_status = LIBUSB_ERROR_NO_MEM;
    EXPECT_EQ(com.open_by_index(0), 0x3010500Au);
}

TEST_F(LibUsbComTest, TransferErrorClosesTheLink)
{
    const size_t i = usb.add(board("FIP board", "SN-1"));
    CUsbLibUsbCom com;
    com.load();
    ASSERT_EQ(com.open_by_index(0), 0u);
    usb.with(i, [](FakeLibUsb::Device& d) { d.in_status = LIBUSB_ERROR_NO_DEVICE; });
    EXPECT_TRUE(wait_for([&] { return !com.is_open(); }));
    EXPECT_FALSE(usb.get<bool>(i, [](FakeLibUsb::Device& d) { return d.open || d.claimed; }));
    const Bytes data{1};
    EXPECT_EQ(com.write(data.data(), 1), HL_ERR_COM_CLOSED);
    EXPECT_EQ(com.close(), HL_ERR_COM_CLOSED);
    EXPECT_EQ(usb.contexts(), 0);
}

TEST_F(LibUsbComTest, CardClientLosesAFailingBoard)
{
    const size_t i = usb.add(board("FIP board", "SN-1"));
    CHostlink card(5);
    ASSERT_EQ(card.connect(0), 0u);
    ASSERT_TRUE(card.is_open());
    usb.with(i, [](FakeLibUsb::Device& d) { d.in_status = LIBUSB_ERROR_PIPE; });
    EXPECT_TRUE(wait_for([&] { return !card.is_open(); }));
    EXPECT_EQ(card.rq_read_sn(1, false), HL_ERR_COM_CLOSED);
}

TEST_F(LibUsbComTest, WritesAreBoundedAndShortWritesFail)
{
    const size_t i = usb.add(board("FIP board", "SN-1"));
    CUsbLibUsbCom com;
    com.load();
    ASSERT_EQ(com.open_by_index(0), 0u);
    com.set_write_timeout(250);
    usb.with(i, [](FakeLibUsb::Device& d) { d.out_status = LIBUSB_ERROR_TIMEOUT; });
    const Bytes data{1, 2, 3};
    EXPECT_EQ(com.write(data.data(), 3), HL_ERR_LIBUSB_TIMEOUT);
    EXPECT_EQ(usb.get<unsigned int>(i, [](FakeLibUsb::Device& d) { return d.out_timeouts.back(); }), 250u);
    usb.with(i, [](FakeLibUsb::Device& d) {
        d.out_status = 0;
        d.out_short = 2;
    });
    EXPECT_EQ(com.write(data.data(), 3), HL_ERR_LIBUSB_IO);
    EXPECT_TRUE(com.is_open());

    // A write time-out of 0 still bounds the transfer:
    // libusb reads 0 as no limit at all.
    com.set_write_timeout(0);
    com.write(data.data(), 3);
    EXPECT_EQ(usb.get<unsigned int>(i, [](FakeLibUsb::Device& d) { return d.out_timeouts.back(); }), 1u);
}

// Bytes received before a write are older than its request: the client must
// not take a reply among them for the request's own (like a late reply still
// in the receive buffer when the request purged its queue).
TEST_F(LibUsbComTest, WriteMarksWhereItsRequestBeginsInTheReceivedStream)
{
    const size_t i = usb.add(board("FIP board", "SN-1"));
    CUsbLibUsbCom com;
    com.load();
    ASSERT_EQ(com.open_by_index(0), 0u);
    usb.with(i, [](FakeLibUsb::Device& d) { d.in_chunks.push_back({0x80, 0x40, 0x01, 0x00, 0x00}); });
    ASSERT_EQ(receive(com, 5).size(), 5u);
    const Bytes request{0x90, 0x15, 0x01, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(com.write(request.data(), static_cast<uint32_t>(request.size())), 0u);
    EXPECT_EQ(com.get_write_boundary(), 5u);
}

// A device whose first bulk IN transfer fails (unplugged, or not a board)
// closes itself during the open: the open fails with the transfer's code, and
// the default context, which another user of libusb holds too, loses only
// the reference the open took.
TEST_F(LibUsbComTest, FirstTransferFailingFailsTheOpenAndEndsTheContextOnce)
{
    FakeLibUsb::Device gone = board("FIP board", "SN-1");
    gone.in_status = LIBUSB_ERROR_NO_DEVICE;
    const size_t i = usb.add(gone);
    ASSERT_EQ(libusb_api().init(nullptr), 0); // another user of the default context
    {
        CUsbLibUsbCom com;
        com.load();
        EXPECT_EQ(com.open_by_index(0), 0x30105003u);
        EXPECT_FALSE(com.is_open());
        EXPECT_EQ(usb.contexts(), 1);
        EXPECT_FALSE(usb.get<bool>(i, [](FakeLibUsb::Device& d) { return d.open || d.claimed; }));
        EXPECT_EQ(com.close(), HL_ERR_COM_CLOSED);
    }
    EXPECT_EQ(usb.contexts(), 1);
    libusb_api().exit(nullptr);
}

// Opening an open transport (a second HLConnect) opens it afresh instead of
// waiting for its receive thread, which never ends while the board is open.
TEST_F(LibUsbComTest, OpeningAnOpenTransportOpensItAfresh)
{
    const size_t i = usb.add(board("FIP board", "SN-1"));
    CUsbLibUsbCom com;
    com.load();
    ASSERT_EQ(com.open_by_index(0), 0u);
    BackgroundCall second([&] { return com.open_by_index(0); });
    EXPECT_TRUE(second.finishes());
    EXPECT_EQ(second.result(), 0u);
    EXPECT_TRUE(com.is_open());
    EXPECT_EQ(usb.contexts(), 1);
    usb.with(i, [](FakeLibUsb::Device& d) { d.in_chunks.push_back({0x80, 0xA0, 0x00, 0x00, 0x00}); });
    EXPECT_EQ(receive(com, 5).size(), 5u);
    EXPECT_EQ(com.close(), 0u);
    EXPECT_EQ(usb.contexts(), 0);

    CHostlink client(5);
    ASSERT_EQ(client.connect(0), 0u);
    EXPECT_EQ(client.connect(0), 0u);
    EXPECT_TRUE(client.is_open());
}

// A read on an idle board waits, but never with the device held across the
// wait: a write goes out meanwhile, and close ends the read.
TEST_F(LibUsbComTest, ReadOnAnIdleBoardLeavesWriteAndCloseFree)
{
    const size_t i = usb.add(board("FIP board", "SN-1"));
    CUsbLibUsbCom com;
    com.load();
    ASSERT_EQ(com.open_by_index(0), 0u);
    uint8_t buffer[4];
    BackgroundCall reader([&] { return com.read(buffer, sizeof buffer); });
    const Bytes request{0x90, 0x15, 0x01, 0x00, 0x00};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(com.write(request.data(), 5), 0u);
    EXPECT_EQ(com.close(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(reader.finishes());
    EXPECT_EQ(reader.result(), HL_ERR_COM_CLOSED);
    EXPECT_EQ(usb.get<Bytes>(i, [](FakeLibUsb::Device& d) { return d.out_bytes; }), request);
}

TEST_F(LibUsbComTest, OperationsOnAClosedTransport)
{
    CUsbLibUsbCom com;
    expect_closed_usb_transport_refuses(com);
}

// The real libusb, on whatever bus this machine has: the listing is
// consistent (one record per device, numbered in list order, each a libusb
// port), a lookup or an open past its end finds nothing, and a machine
// without a USB bus lists nothing at all.
TEST(LibUsbComRealBus, ListingIsConsistentOnAnyMachine)
{
    const auto list = CUsbLibUsbCom::get_all_com_info_list();
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->Index, i);
        EXPECT_EQ(list[i]->TypeCo, 5);
        EXPECT_LE(list[i]->IsUsed, 1);
    }
    struct stat st;
    if (stat("/dev/bus/usb", &st) != 0) {
        EXPECT_TRUE(list.empty());
    }
    if (list.size() < 255) {
        const uint8_t past_end = static_cast<uint8_t>(list.size());
        EXPECT_EQ(CUsbLibUsbCom::get_com_info_by_index(past_end)->TypeCo, 255);
        CUsbLibUsbCom com;
        com.load();
        EXPECT_EQ(com.open_by_index(past_end), HL_ERR_LIBUSB_NOT_FOUND);
        EXPECT_FALSE(com.is_open());
    }
}
