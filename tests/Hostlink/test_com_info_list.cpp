/*
 * Tests the port listing and per-client description of the HL interface against two doubles: FTDI
 * devices added to ftd2xx_double and libusb devices added to FakeLibUsb. The listing writes FTDI
 * ports first, then libusb ports, stops at 255 records, truncates strings to their fields, and
 * leaves the array untouched when there is nothing to list. Each fixture test starts from a reset
 * FTDI double and a zeroed array, with count preset to 0xEE so that a missing write of the count
 * shows.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FakeLibUsb.h"
#include "Ftd2xxDouble.h"
#include "HLInterface.h"

namespace {

namespace dbl = ftd2xx_double;

class ComInfoListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbl::reset();
        memset(list.data(), 0, list.size() * sizeof list[0]);
    }
    void TearDown() override { dbl::reset(); }

    void add_ftdi(const std::string& serial, const std::string& description)
    {
        dbl::DeviceEntry s;
        s.serial_number = serial;
        s.description = description;
        dbl::add_device(s);
    }

    // Every libusb device gets the same vendor and product IDs, which the listing and HLGetComInfo
    // must report back unchanged.
    size_t add_usb(const std::string& product, const std::string& serial)
    {
        FakeLibUsb::Device d;
        d.vendor = 0x1D50;
        d.product = 0x6018;
        d.product_string = product;
        d.serial_string = serial;
        return usb.add(d);
    }

    FakeLibUsb usb;
    std::vector<stComInfo> list = std::vector<stComInfo>(HL_COM_INFO_LIST_MAX);
    uint8_t count = 0xEE;
};

} // namespace

TEST_F(ComInfoListTest, FtdiPortsComeFirstThenLibUsbPorts)
{
    add_ftdi("FT1", "FIP USB board");
    add_ftdi("FT2", "Watcher");
    // A 130-character serial number, longer than the record's field, to show the truncation.
    add_usb("Bulk board", std::string(130, 'S'));
    HLGetComInfoList(list.data(), &count);
    ASSERT_EQ(count, 3);

    EXPECT_STREQ(list[0].SerialNumber, "FT1");
    EXPECT_STREQ(list[0].Name, "FIP USB board");
    EXPECT_EQ(list[1].Index, 1u);
    EXPECT_STREQ(list[1].Name, "Watcher");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list[i].TypeCo, 0);
        EXPECT_EQ(list[i].VendorID, 0);
        EXPECT_EQ(list[i].ProductID, 0);
    }
    // The libusb record carries TypeCo 5 and its own index, counted from 0 again after the FTDI
    // ports; the FTDI records carry TypeCo 0 and zero IDs.
    EXPECT_EQ(list[2].TypeCo, 5);
    EXPECT_EQ(list[2].Index, 0u);
    EXPECT_EQ(list[2].VendorID, 0x1D50);
    EXPECT_EQ(list[2].ProductID, 0x6018);
    EXPECT_STREQ(list[2].Name, "Bulk board");
    // A 130-character serial number: its first 127 characters and the terminator.
    EXPECT_EQ(std::string(list[2].SerialNumber), std::string(127, 'S'));
    EXPECT_EQ(list[3].TypeCo, 0); // untouched
}

TEST_F(ComInfoListTest, CountStopsAt255Records)
{
    // 200 FTDI devices fill records 0 to 199 and B0 to B54 fill 200 to 254; B55, the 256th device,
    // has no room.
    for (int i = 0; i < 200; ++i)
        add_ftdi("FT" + std::to_string(i), "FIP USB board");
    for (int i = 0; i < 56; ++i)
        add_usb("Bulk board", "B" + std::to_string(i));
    std::vector<stComInfo> guarded(HL_COM_INFO_LIST_MAX + 1);
    // A guard record past the array, filled with 0x5A, catches any write beyond the 255th record.
    memset(&guarded[HL_COM_INFO_LIST_MAX], 0x5A, sizeof(stComInfo));
    HLGetComInfoList(guarded.data(), &count);
    EXPECT_EQ(count, 255);
    EXPECT_STREQ(guarded[199].SerialNumber, "FT199");
    EXPECT_STREQ(guarded[254].SerialNumber, "B54");
    EXPECT_EQ(guarded[HL_COM_INFO_LIST_MAX].TypeCo, 0x5A); // nothing written past the 255th
}

TEST_F(ComInfoListTest, NoPortsLeaveTheArrayAsItWas)
{
    // A marker in the first record, which a listing with no ports must not overwrite.
    list[0].TypeCo = 42;
    HLGetComInfoList(list.data(), &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list[0].TypeCo, 42);
}

TEST_F(ComInfoListTest, ConnectedClientsDescribeTheirPorts)
{
    add_ftdi("FT1", "FIP USB board");
    // attach_raw returns a descriptor that the test closes at its end.
    const int board = dbl::attach_raw(0);
    add_usb("Bulk board", "B1");

    // Instance types 0 and 5 are the TypeCo values the listing gives FTDI and libusb ports.
    CHostlink* ftdi = HLGetInstance(0);
    ASSERT_EQ(HLConnect(ftdi, 0), 0u);
    stComInfo info;
    // Filled with 0xFF so that any field HLGetComInfo leaves unwritten would show.
    memset(&info, 0xFF, sizeof info);
    HLGetComInfo(ftdi, &info);
    EXPECT_EQ(info.TypeCo, 0);
    EXPECT_STREQ(info.SerialNumber, "FT1");
    EXPECT_EQ(info.VendorID, 0);
    EXPECT_EQ(info.ProductID, 0);
    EXPECT_NE(HLGetComHandle(ftdi), nullptr);
    HLCloseInstance(ftdi);

    CHostlink* bulk = HLGetInstance(5);
    HLGetComInfo(bulk, &info);
    // Before HLConnect the description is the default one, TypeCo 255, as for a transport never
    // opened.
    EXPECT_EQ(info.TypeCo, 255); // not connected yet
    ASSERT_EQ(HLConnect(bulk, 0), 0u);
    HLGetComInfo(bulk, &info);
    EXPECT_EQ(info.TypeCo, 5);
    EXPECT_EQ(info.IsUsed, 1);
    EXPECT_EQ(info.VendorID, 0x1D50);
    EXPECT_EQ(info.ProductID, 0x6018);
    EXPECT_STREQ(info.Name, "Bulk board");
    EXPECT_EQ(HLDisconnect(bulk), 0u);
    HLCloseInstance(bulk);
    ::close(board);
}

// Without a USB bus and with no FTDI device the listing is empty and reports no error.
TEST(ComInfoListNoBus, EmptyListWithoutUsb)
{
    // The expected empty list only holds where no USB bus exists, because libusb could otherwise
    // list real devices.
    if (access("/dev/bus/usb", F_OK) == 0)
        GTEST_SKIP() << "this machine has a USB bus";
    dbl::reset();
    std::vector<stComInfo> list(HL_COM_INFO_LIST_MAX);
    uint8_t count = 0xEE;
    HLGetComInfoList(list.data(), &count);
    EXPECT_EQ(count, 0);
}
