#include <gtest/gtest.h>

#include <string.h>

#include "BusKernTypes.h"
#include "FipCodeAccess.h"
#include "FipCodeRoads.h"
#include "HLInterface.h"

// The layouts are checked at compile time in the headers; these tests pin what
// a caller sees when it copies records byte for byte. Records holding
// addresses have one size on the 32-bit target and another on a 64-bit build
// machine; both trees run this test, so each checks its own column.
TEST(Records, RecordsCopyAsTheirExactByteCount)
{
    struct Row {
        const char* record;
        size_t size;
        size_t on32;  // ARM target: 4-byte addresses and time_t
        size_t on64;  // x86-64: 8-byte addresses and time_t
    };
    // Packed records: the sum of their fields, counted by hand.
    const Row rows[] = {
        {"FIP_DEVICECONF", sizeof(FIP_DEVICECONF), 27, 27},      // 4+1+1+4+4+3+4+4+2
        {"FIP_USERSTATION", sizeof(FIP_USERSTATION), 256, 256},  // 1+255
        {"FIP_USERVAR", sizeof(FIP_USERVAR), 271, 271},          // 255+2+2+2+1+1+2+1+2+2+1
        {"FIP_USERMSG", sizeof(FIP_USERMSG), 264, 264},          // 255+1+1+1+2+1+2+1
        {"FIP_USERTAG", sizeof(FIP_USERTAG), 777, 777},          // 255+2+255+2+1+255+2+2+2+1
        {"FIP_MSG", sizeof(FIP_MSG), 266, 266},                  // 1+1+2+2+1+2+1+256
        {"FIP_MEDIUM", sizeof(FIP_MEDIUM), 20, 20},              // ten 16-bit words
        {"stComInfo", sizeof(stComInfo), 268, 268},              // 128+128+4+1+1+2+2
        {"FIP_USERARBITER", sizeof(FIP_USERARBITER), 16, 24},    // 4+2+P+2+P
        {"FIP_USERCONF", sizeof(FIP_USERCONF), 32, 52},          // P+6+P+2+P+2+P+2+P
        {"FIP_CALLBACKS", sizeof(FIP_CALLBACKS), 20, 40},        // five addresses
        {"FIP_VAR_CTX", sizeof(FIP_VAR_CTX), 12, 24},            // three addresses
        {"FIP_TAG_CTX", sizeof(FIP_TAG_CTX), 12, 24},            // three addresses
        {"FIP_MSG_CTX", sizeof(FIP_MSG_CTX), 18, 34},            // P+P+2+P+P
        {"FIP_DRIVER_REQUEST", sizeof(FIP_DRIVER_REQUEST), 20, 28},  // P+P+4+4+4
        // P+1+512+4+4+4+P+250+4+1+1 and three time_t
        {"FIP_FILE_TRANSFER", sizeof(FIP_FILE_TRANSFER), 801, 821},
    };
    ASSERT_TRUE(sizeof(void*) == 4 || sizeof(void*) == 8);
    const bool narrow = sizeof(void*) == 4;
    for (const Row& row : rows)
        EXPECT_EQ(row.size, narrow ? row.on32 : row.on64) << row.record << " with " << sizeof(void*) << "-byte addresses";
}

TEST(Records, IntegersAreLittleEndianAtTheirOffsets)
{
    FIP_USERVAR var;
    memset(&var, 0, sizeof var);
    var.identifier = 0x1234;
    var.msg_channel = -1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&var);
    EXPECT_EQ(bytes[255], 0x34);
    EXPECT_EQ(bytes[256], 0x12);
    EXPECT_EQ(bytes[268], 0xFF);
    EXPECT_EQ(bytes[269], 0xFF);

    FIP_DEVICECONF dev;
    memset(&dev, 0, sizeof dev);
    dev.device_handle = -1;
    dev.fip_speed = SPEED_5M;
    const auto* d = reinterpret_cast<const unsigned char*>(&dev);
    EXPECT_EQ(d[6], 0xFF);
    EXPECT_EQ(d[9], 0xFF);
    EXPECT_EQ(d[17], 3);
    EXPECT_EQ(SPEED_5M, FIP_SPEED_5M);  // boards report the station speed codes
}
