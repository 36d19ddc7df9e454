// The tag codec against bit patterns worked out by hand: every type, both
// byte orders, fields narrower and wider than their type and not aligned on
// bytes, and the fields the codec refuses.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "BusKern.h"
#include "BusKernTagCodec.h"
#include "FipContext.h"

namespace {

// Endianness values stored in a tag record: with kBig the most significant byte lands first in the
// frame (0x1234 gives 0x12, 0x34), with kLittle the least significant first (0x34, 0x12).
constexpr int8_t kLittle = -1, kBig = 0;

// A tag record plus a codec context that points into this object's own record and value buffer, so
// a Tag must stay where it was built: a copy would keep pointers to the original.
struct Tag {
    FIP_USERTAG record = {};
    std::vector<uint8_t> value;
    FIP_TAG_CTX ctx = {};

    Tag(uint16_t type, uint16_t start, uint16_t stop, int8_t endianness)
    {
        record.type_id = type;
        record.start_bit = start;
        record.stop_bit = stop;
        record.endianness = endianness;
        // The value buffer is sized from tagValueSize, which depends on the type and bit range
        // just set, with one byte to spare.
        value.assign(tagValueSize(&record) + 1, 0);
        ctx.tag = &record;
        ctx.value = value.data();
    }
};

// One hand-worked write and read; bits count from the least significant bit of byte 0, so bits 2-5
// holding 9 give 9 << 2 = 0x24 in byte 0.
struct Case {
    const char* what;
    uint16_t type, start, stop;
    int8_t endianness;
    uint64_t value;               // the value's bytes, least significant first
    std::vector<uint8_t> before;  // data before the write (zeros beyond)
    std::vector<uint8_t> after;   // data after the write (zeros beyond)
    uint64_t reads;               // what reading the field gives back
};

// Byte size of a case's value from its type and bits alone; the test compares and reassembles only
// this many bytes, so bytes of the 8-byte buffers beyond it are never checked.
uint32_t sizeOf(const Case& c)
{
    FIP_USERTAG t = {};
    t.type_id = c.type;
    t.start_bit = c.start;
    t.stop_bit = c.stop;
    return tagValueSize(&t);
}

// Worked example: -300 in a 10-bit field is 1024 - 300 = 724 = 0x2D4; starting at bit 1 it becomes
// 0x5A8, bytes 0xA8, 0x05. For Int8 -1 in bits 4-11, byte 0 goes 0x05 to 0xF5 and byte 1 0xA0 to
// 0xAF.
const Case kCases[] = {
    {"UInt16 most significant byte first", TAG_TYPE_UINT16, 0, 15, kBig, 0x1234, {}, {0x12, 0x34}, 0x1234},
    {"UInt16 as the host holds it", TAG_TYPE_UINT16, 0, 15, kLittle, 0x1234, {}, {0x34, 0x12}, 0x1234},
    {"Int8 -1 in bits 4-11 leaves the other bits", TAG_TYPE_INT8, 4, 11, kLittle, 0xFF, {0x05, 0xA0},
     {0xF5, 0xAF}, 0xFF},
    {"Bool written with 2 reads 1", TAG_TYPE_BOOL, 3, 3, kLittle, 2, {}, {0x08}, 1},
    {"Bool cleared keeps its neighbours", TAG_TYPE_BOOL, 3, 3, kLittle, 0, {0xFF}, {0xF7}, 0},
    {"Ascii ABC most significant byte first", TAG_TYPE_ASCII, 0, 23, kBig, 0x434241, {}, {'C', 'B', 'A'},
     0x434241},
    {"Hexa in bytes 1-2", TAG_TYPE_HEXA, 8, 23, kLittle, 0x3412, {}, {0x00, 0x12, 0x34}, 0x3412},
    {"4-bit UInt8 field holding 9 reads 9", TAG_TYPE_UINT8, 2, 5, kLittle, 9, {}, {0x24}, 9},
    {"4-bit Int8 field: the same bits read -7", TAG_TYPE_INT8, 2, 5, kLittle, 0xF9, {}, {0x24}, 0xF9},
    {"4-bit Int8 field holding +7", TAG_TYPE_INT8, 2, 5, kLittle, 7, {}, {0x1C}, 7},
    {"10-bit Int16 field holding -300", TAG_TYPE_INT16, 1, 10, kLittle, 0xFED4, {}, {0xA8, 0x05}, 0xFED4},
    {"Int8 in 16 bits carries its sign above", TAG_TYPE_INT8, 0, 15, kLittle, 0xFE, {}, {0xFE, 0xFF}, 0xFE},
    {"UInt8 in 16 bits carries zeros above", TAG_TYPE_UINT8, 0, 15, kLittle, 0x80, {0x00, 0xFF}, {0x80, 0x00},
     0x80},
    {"Int32 from bit 3 spans five bytes", TAG_TYPE_INT32, 3, 34, kLittle, 0x80000001, {},
     {0x08, 0x00, 0x00, 0x00, 0x04}, 0x80000001},
    {"UInt32 most significant byte first", TAG_TYPE_UINT32, 0, 31, kBig, 0xAABBCCDD, {}, {0xAA, 0xBB, 0xCC, 0xDD},
     0xAABBCCDD},
    {"Float 1.5", TAG_TYPE_FLOAT, 0, 31, kLittle, 0x3FC00000, {}, {0x00, 0x00, 0xC0, 0x3F}, 0x3FC00000},
    {"Double 1.0 from byte 1, most significant byte first", TAG_TYPE_DOUBLE, 8, 71, kBig, 0x3FF0000000000000ull,
     {}, {0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, 0x3FF0000000000000ull},
    {"Int64 -2", TAG_TYPE_INT64, 0, 63, kLittle, 0xFFFFFFFFFFFFFFFEull, {},
     {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFFFFFFFFEull},
    {"UInt64 most significant byte first", TAG_TYPE_UINT64, 0, 63, kBig, 0x0102030405060708ull, {},
     {1, 2, 3, 4, 5, 6, 7, 8}, 0x0102030405060708ull},
    {"last bit of the frame", TAG_TYPE_BOOL, 1007, 1007, kLittle, 1, {}, {}, 1},
};

// A zeroed frame of FIP_VAR_WRITE_SIZE bytes that starts with `head`; `head` must be no longer
// than the frame.
std::vector<uint8_t> frame(const std::vector<uint8_t>& head)
{
    std::vector<uint8_t> f(FIP_VAR_WRITE_SIZE, 0);
    std::copy(head.begin(), head.end(), f.begin());
    return f;
}

// Each case writes its value into a frame seeded with `before`, compares the whole frame, then
// reads it back, and checks that the context's value buffer holds the last value written or read.
TEST(TagCodec, EachTypeWritesItsBitsAndReadsBackRightAligned)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Tag tag(c.type, c.start, c.stop, c.endianness);
        uint8_t in[8], out[8] = {};
        // The value is spread least significant byte first, the order the codec takes its input
        // in.
        for (int k = 0; k < 8; ++k)
            in[k] = static_cast<uint8_t>(c.value >> (8 * k));
        std::vector<uint8_t> data = frame(c.before);
        ASSERT_EQ(writeTagToFrame(&tag.ctx, in, data.data()), 0u);
        std::vector<uint8_t> expected = frame(c.after);
        // Bit 1007 is 125 * 8 + 7, the top bit of byte 125, which the empty `after` cannot
        // express.
        if (c.start == 1007)
            expected[125] = 0x80;
        EXPECT_EQ(data, expected);
        const uint32_t size = sizeOf(c);
        EXPECT_EQ(memcmp(tag.value.data(), in, size), 0) << "the context keeps the value written";

        ASSERT_EQ(readTagFromFrame(&tag.ctx, out, data.data()), 0u);
        uint64_t read = 0;
        // The read value is rebuilt from `size` bytes, least significant first, so a 4-bit Int8
        // reading -7 shows as 0xF9.
        for (uint32_t k = 0; k < size; ++k)
            read |= static_cast<uint64_t>(out[k]) << (8 * k);
        EXPECT_EQ(read, c.reads);
        EXPECT_EQ(memcmp(tag.value.data(), out, size), 0) << "the context keeps the value read";
    }
}

// Tags the codec refuses, by type (12, 13, 15 give 0x3000800A) or by bit range (0x30008009); the
// frame is filled with 0x5A and the output with 1..8 so that any byte touched would show.
TEST(TagCodec, RefusedTagsChangeNothing)
{
    struct Refused {
        const char* what;
        uint16_t type, start, stop;
        QDX_ERROR_CODE code;
    } const refused[] = {
        {"type 12", 12, 0, 7, 0x3000800Au},
        {"type 13", 13, 0, 7, 0x3000800Au},
        {"type 15", 15, 0, 7, 0x3000800Au},
        {"stop before start", TAG_TYPE_UINT8, 8, 7, 0x30008009u},
        {"stop past the 126-byte frame", TAG_TYPE_UINT16, 1000, 1008, 0x30008009u},
        {"text field of 12 bits", TAG_TYPE_ASCII, 0, 11, 0x30008009u},
    };
    // Stop bit 1008 lies in byte 126, past the 126-byte frame; a 12-bit text field is refused for
    // its range, not its type.
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        Tag tag(r.type, r.start, r.stop, kLittle);
        uint8_t value[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        std::vector<uint8_t> data(FIP_VAR_WRITE_SIZE, 0x5A);
        const std::vector<uint8_t> before = data;
        EXPECT_EQ(writeTagToFrame(&tag.ctx, value, data.data()), r.code);
        EXPECT_EQ(data, before);
        uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(readTagFromFrame(&tag.ctx, out, data.data()), r.code);
        EXPECT_EQ(out[0], 1);
    }
}

// Null context, value or frame, and a context with no tag record, all answer 0x30008007 before any
// bits move.
TEST(TagCodec, NullArgumentsAndFieldsBeyondTheVariable)
{
    Tag tag(TAG_TYPE_UINT8, 0, 7, kLittle);
    uint8_t value = 1, data[FIP_VAR_WRITE_SIZE] = {};
    EXPECT_EQ(writeTagToFrame(nullptr, &value, data), 0x30008007u);
    EXPECT_EQ(writeTagToFrame(&tag.ctx, nullptr, data), 0x30008007u);
    EXPECT_EQ(writeTagToFrame(&tag.ctx, &value, nullptr), 0x30008007u);
    EXPECT_EQ(readTagFromFrame(&tag.ctx, nullptr, data), 0x30008007u);
    FIP_TAG_CTX bare = {};
    EXPECT_EQ(readTagFromFrame(&bare, &value, data), 0x30008007u);

    // A read from a variable's data stops at the variable's length.
    FIP_USERVAR var = {};
    // With a variable length of 2, bits 0-15 fit, but bits 8-23 reach byte 2 and are refused even
    // though they start inside the data.
    var.length = 2;
    uint8_t var_data[2] = {0x34, 0x12};
    FIP_VAR_CTX var_ctx = {nullptr, &var, var_data};
    Tag inside(TAG_TYPE_UINT16, 0, 15, kLittle), outside(TAG_TYPE_UINT16, 8, 23, kLittle);
    uint16_t read = 0;
    // Bytes 0x34, 0x12 read as little-endian UInt16 give 0x1234.
    EXPECT_EQ(readTagInVariable(&inside.ctx, &read, &var_ctx), 0u);
    EXPECT_EQ(read, 0x1234);
    EXPECT_EQ(readTagInVariable(&outside.ctx, &read, &var_ctx), 0x30008009u);
}

} // namespace
