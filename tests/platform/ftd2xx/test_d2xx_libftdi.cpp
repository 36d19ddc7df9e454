// Our D2XX library over libftdi1, on whatever bus this machine has: every
// path that needs no FTDI board.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "D2xxApi.h"

namespace {

bool has_usb_bus()
{
    return access("/dev/bus/usb", F_OK) == 0;
}

FT_STATUS status(int value)
{
    return static_cast<FT_STATUS>(value);
}

} // namespace

// What holds on any machine, with or without a USB bus or FTDI boards: the
// listing is not an error, the list copies exactly the devices it counted,
// an open past its end finds nothing, and without a USB bus it is empty.
TEST(D2xxLibFtdi, ListingIsConsistentOnAnyMachine)
{
    uint32_t count = 99;
    ASSERT_EQ(FT_CreateDeviceInfoList(&count), status(FT_OK));
    ASSERT_LT(count, 99u);
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count + 1);
    uint32_t filled = count + 1;
    EXPECT_EQ(FT_GetDeviceInfoList(nodes.data(), &filled), status(FT_OK));
    EXPECT_EQ(filled, count);
    for (uint32_t i = 0; i < filled; ++i)
        EXPECT_EQ(nodes[i].ftHandle, nullptr) << i; // this process holds none of them open
    if (!has_usb_bus()) {
        EXPECT_EQ(count, 0u);
    }
    FT_HANDLE handle = reinterpret_cast<FT_HANDLE>(1);
    EXPECT_EQ(FT_Open(static_cast<int>(count), &handle), status(FT_DEVICE_NOT_FOUND));
    EXPECT_EQ(handle, nullptr);
}

TEST(D2xxLibFtdi, OpenOfAMissingIndexIsNotFound)
{
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_Open(-1, &handle), status(FT_DEVICE_NOT_FOUND));
    EXPECT_EQ(FT_Open(30000, &handle), status(FT_DEVICE_NOT_FOUND));
    EXPECT_EQ(handle, nullptr);
}

// A handle that was never opened (or already closed) is refused by every function.
TEST(D2xxLibFtdi, UnknownHandleIsInvalid)
{
    int not_a_device = 0;
    const FT_HANDLE h = &not_a_device;
    uint32_t a = 0, b = 0, c = 0;
    uint8_t byte = 0;
    const FT_STATUS results[] = {
        FT_Close(h),
        FT_ResetDevice(h),
        FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX),
        FT_SetUSBParameters(h, 8192, 16384),
        FT_SetBaudRate(h, 115200),
        FT_SetTimeouts(h, 0, 100),
        FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
        FT_SetFlowControl(h, FT_FLOW_NONE, 0x11, 0x13),
        FT_SetLatencyTimer(h, 10),
        FT_SetEventNotification(h, FT_EVENT_RXCHAR, nullptr),
        FT_GetQueueStatus(h, &a),
        FT_GetStatus(h, &a, &b, &c),
        FT_Read(h, &byte, 1, &a),
        FT_Write(h, &byte, 1, &a),
        FT_Close(nullptr),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i)
        EXPECT_EQ(results[i], status(FT_INVALID_HANDLE)) << "call " << i;
}

TEST(D2xxLibFtdi, ArgumentsAreChecked)
{
    int not_a_device = 0;
    uint32_t count = 0;
    EXPECT_EQ(FT_CreateDeviceInfoList(nullptr), status(FT_INVALID_PARAMETER));
    EXPECT_EQ(FT_GetDeviceInfoList(nullptr, &count), status(FT_INVALID_PARAMETER));
    EXPECT_EQ(FT_Open(0, nullptr), status(FT_INVALID_PARAMETER));
    EXPECT_EQ(FT_GetQueueStatus(&not_a_device, nullptr), status(FT_INVALID_PARAMETER));
    EXPECT_EQ(FT_Read(&not_a_device, nullptr, 4, &count), status(FT_INVALID_PARAMETER));
    EXPECT_EQ(FT_Write(&not_a_device, nullptr, 4, &count), status(FT_INVALID_PARAMETER));
    EXPECT_EQ(FT_SetVIDPID(0x10000, 1), status(FT_INVALID_PARAMETER));
    EXPECT_EQ(FT_SetVIDPID(0x0403, 0x6014), status(FT_OK));
    // The extra pair takes part in the next listing without error.
    EXPECT_EQ(FT_CreateDeviceInfoList(&count), status(FT_OK));
}
