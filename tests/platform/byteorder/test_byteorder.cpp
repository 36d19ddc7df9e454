/*
 * Checks the byte-swapping helpers of ByteOrder.h. Word swaps work in place, even on words that
 * start at an odd address. A count of zero or less leaves memory as it was. A null word pointer is
 * accepted. Reversing bytes twice gives back the original.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "ByteOrder.h"

TEST(ByteOrder, LsbMsbToMsbLsbSwapsEveryWord)
{
    // Words read from a packed record: start them at an odd address.
    alignas(2) unsigned char raw[1 + 6] = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    // Three words from raw + 1: 01 02 becomes 02 01, and so on. The leading 0xEE stays, so nothing
    // before the pointer is written.
    LsbMsbToMsbLsb(3, reinterpret_cast<uint16_t*>(raw + 1));
    const unsigned char expected[] = {0xEE, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05};
    EXPECT_EQ(memcmp(raw, expected, sizeof raw), 0);
    // A count of zero touches no byte, so the buffer still equals expected.
    LsbMsbToMsbLsb(0, reinterpret_cast<uint16_t*>(raw + 1));
    EXPECT_EQ(memcmp(raw, expected, sizeof raw), 0);
}

TEST(ByteOrder, Swap16SwapsOneWord)
{
    uint16_t w = 0x1234;
    Swap16(&w);
    EXPECT_EQ(w, 0x3412);
    // Only checks that a null pointer is taken without a crash.
    Swap16(nullptr);
}

TEST(ByteOrder, SwapBytesReversesAnyLengthAndUndoesItself)
{
    struct Case {
        int32_t count;
        const char* before;
        const char* after;
    };
    // Only the first count bytes are reversed: 5 turns abcde into edcba and leaves fgh. Counts of
    // 0, 1 and -3 change nothing.
    const Case cases[] = {
        {0, "abcdefgh", "abcdefgh"}, {1, "abcdefgh", "abcdefgh"}, {2, "abcdefgh", "bacdefgh"},
        {4, "abcdefgh", "dcbaefgh"}, {8, "abcdefgh", "hgfedcba"}, {5, "abcdefgh", "edcbafgh"},
        {-3, "abcdefgh", "abcdefgh"},
    };
    for (const Case& c : cases) {
        char buf[9];
        memcpy(buf, c.before, sizeof buf);
        SwapBytes(buf, c.count);
        EXPECT_STREQ(buf, c.after) << c.count;
        // A reversal undone by a second call of the same count restores the input.
        SwapBytes(buf, c.count);
        EXPECT_STREQ(buf, c.before) << c.count;
    }
    double d = 1.5;
    uint64_t bits;
    memcpy(&bits, &d, 8);
    SwapBytes(&d, 8);
    uint64_t swapped;
    memcpy(&swapped, &d, 8);
    // Reversing the 8 bytes of a double equals a 64-bit byte swap of its bit pattern.
    EXPECT_EQ(swapped, __builtin_bswap64(bits));
}
