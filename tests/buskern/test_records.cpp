#include <gtest/gtest.h>

#include <string.h>

#include "BusKernTypes.h"

// The layouts are checked at compile time in the header; these tests pin what
// a caller sees when it copies records byte for byte.
TEST(Records, RecordsCopyAsTheirExactByteCount)
{
    EXPECT_EQ(sizeof(FIP_DEVICECONF), 27u);
    EXPECT_EQ(sizeof(FIP_USERVAR), 271u);
    EXPECT_EQ(sizeof(FIP_USERMSG), 264u);
    EXPECT_EQ(sizeof(FIP_USERTAG), 777u);
    EXPECT_EQ(sizeof(FIP_USERSTATION), 256u);
    EXPECT_EQ(sizeof(FIP_MSG), 266u);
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
