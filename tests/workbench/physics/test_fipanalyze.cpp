#include <gtest/gtest.h>

#include <QBitArray>
#include <QByteArray>
#include <QString>

#include "FipAnalyze.h"
#include "qt_print.h"

namespace {

typedef FipAnalyze::Cycles Cycles;

TEST(FipAnalyzeFrames, ControlBytesAndSizes)
{
    const uint8_t known[] = {0x03, 0x05, 0x29, 0x09, 0x02, 0x06, 0x2A, 0x0A, 0x2E, 0x0E,
                             0x28, 0x08, 0x04, 0x14, 0x94, 0x30, 0xB0, 0x10, 0x90, 0x40};
    int count = 0;
    for (int ctrl = 0; ctrl < 256; ++ctrl)
        count += FipAnalyze::isValidFrameCtrl(uint8_t(ctrl));
    EXPECT_EQ(count, 20);
    for (uint8_t ctrl : known)
        EXPECT_TRUE(FipAnalyze::isValidFrameCtrl(ctrl)) << int(ctrl);

    const struct
    {
        uint8_t ctrl;
        int length;
        bool valid;
    } table[] = {
        {0x03, 5, true},   {0x03, 6, false},   {0x03, 4, false},  {0x29, 5, true},   {0x02, 5, false},
        {0x02, 6, true},   {0x02, 131, true},  {0x02, 132, false}, {0x2E, 131, true}, {0x28, 5, true},
        {0x28, 4, false},  {0x08, 131, true},  {0x14, 265, true},  {0x14, 266, false}, {0x04, 8, false},
        {0x94, 9, true},   {0x40, 3, true},    {0x40, 4, false},   {0xB0, 3, true},   {0x90, 2, false},
        {0x07, 0, true},   {0x07, 100000, true},
    };
    for (const auto& c : table)
        EXPECT_EQ(FipAnalyze::isValidFrameSize(c.ctrl, c.length), c.valid) << int(c.ctrl) << " " << c.length;
}

TEST(FipAnalyzeFrames, TlvTagsAndSizes)
{
    EXPECT_TRUE(FipAnalyze::isValidTlvTag(0xC0));
    EXPECT_TRUE(FipAnalyze::isValidTlvTag(0x34));
    EXPECT_FALSE(FipAnalyze::isValidTlvTag(0x35));
    EXPECT_FALSE(FipAnalyze::isValidTlvTag(0xC1));
    const struct
    {
        uint8_t tag;
        int length;
        bool valid;
    } table[] = {
        {0x20, 2, true}, {0x20, 1, false}, {0x21, 1, true},  {0x22, 2, false}, {0x23, 8, true},
        {0x23, 7, false}, {0x30, 4, true}, {0x30, 2, false}, {0x31, 2, true},  {0x32, 3, false},
        {0x33, 1, true},  {0x34, 8, true}, {0x34, 1, false}, {0x90, 0, true},  {0x90, 4000, true},
        {0xC0, 17, true}, {0x35, 99, true},
    };
    for (const auto& c : table)
        EXPECT_EQ(FipAnalyze::isValidTlvSize(c.tag, c.length), c.valid) << int(c.tag) << " " << c.length;
}

// Microcycles named by letters; each letter stands for a distinct list of identifiers.
Cycles cycles(const char* letters)
{
    Cycles out;
    for (const char* p = letters; *p; ++p)
        out << FipAnalyze::Microcycle({quint16(*p), quint16(*p * 3)});
    return out;
}

TEST(FipAnalyzeMacrocycle, Detection)
{
    const struct
    {
        const char* capture;
        const char* macrocycle;
    } table[] = {
        {"ABABABAB", "BA"},        // trimmed to BABABA: period 2 < 6/2
        {"XABABAY", ""},           // trimmed to ABABA: period 2 is not below 5/2 rounded down
        {"XABAY", ""},             // trimmed to ABA: 2 is not below 1
        {"XABABABY", "AB"},        // trimmed to ABABAB: 2 < 3
        {"XABCABY", ""},           // trimmed to ABCAB: 3 is not below 2
        {"XABCABCY", ""},          // trimmed to ABCABC: 3 is not below 3
        {"AB", ""},                // one or two microcycles are not trimmed: 1 is not below 2/2
        {"AA", ""},                // a repeated pair is no more a macrocycle
        {"A", ""},                 //
        {"", ""},                  //
        {"XAAAAY", "A"},           // period 1: 1 < 4/2
        {"XAAAY", ""},             // 1 is not below 3/2 rounded down
        {"XABCABCABCY", "ABC"},    // period 3 needs 8 microcycles after trimming
        {"XABCABCABY", "ABC"},     // 8 trimmed: 2p + 2 microcycles suffice
        {"XABCABCAY", ""},         // 7 trimmed: 3 is not below 3
        {"XABACABACY", ""},        // A returns at 2 but B C differ
        {"XABCABDABCABDY", ""},    // period 3 breaks at D; 6 is not below 6
        {"XABCABDABCABDABCABDY", "ABCABD"},
    };
    for (const auto& c : table)
        EXPECT_EQ(FipAnalyze::homeCycleDetectionAlgo(cycles(c.capture)), cycles(c.macrocycle)) << c.capture;
}

TEST(FipAnalyzeMacrocycle, PeriodicityCheck)
{
    const Cycles list = cycles("ABABABAB");
    EXPECT_TRUE(FipAnalyze::isValidMacrocycle(0, 2, list));
    EXPECT_TRUE(FipAnalyze::isValidMacrocycle(1, 3, list));
    EXPECT_FALSE(FipAnalyze::isValidMacrocycle(0, 1, list)); // A then B
    EXPECT_FALSE(FipAnalyze::isValidMacrocycle(0, 4, list)); // 4 is not below 8/2
    EXPECT_FALSE(FipAnalyze::isValidMacrocycle(0, 2, cycles("ABABA"))); // 2 is not below 5/2 rounded down
    EXPECT_TRUE(FipAnalyze::isValidMacrocycle(0, 2, cycles("ABABAB")));  // 2 < 3
    EXPECT_FALSE(FipAnalyze::isValidMacrocycle(3, 1, list)); // candidate below start
    EXPECT_FALSE(FipAnalyze::isValidMacrocycle(2, 2, list)); // no period at all
    EXPECT_FALSE(FipAnalyze::isValidMacrocycle(0, 0, Cycles()));
    // The last block may be partial.
    EXPECT_TRUE(FipAnalyze::isValidMacrocycle(0, 3, cycles("ABCABCABCAB")));
    EXPECT_FALSE(FipAnalyze::isValidMacrocycle(0, 3, cycles("ABCABCABCAC")));
}

TEST(FipAnalyzeMacrocycle, Comparison)
{
    const struct
    {
        const char* a;
        const char* b;
        bool equal;
    } table[] = {
        {"AABAA", "BAAAA", true}, // rotation by 3
        {"ABC", "CAB", true},     {"ABC", "ABC", true},  {"ABC", "ACB", false},
        {"ABC", "ABCA", false},   {"", "", false},       {"A", "", false},
        {"AAB", "ABB", false},
    };
    for (const auto& c : table)
        EXPECT_EQ(FipAnalyze::areMacrocyclesEqual(cycles(c.a), cycles(c.b)), c.equal) << c.a << " / " << c.b;
}

TEST(FipAnalyzeBits, BytesAndBits)
{
    const QBitArray one = FipAnalyze::bytesToBits(QByteArray(1, '\x01'));
    ASSERT_EQ(one.size(), 8);
    EXPECT_TRUE(one.testBit(0));
    EXPECT_EQ(one.count(true), 1);

    QBitArray nine(9);
    nine.setBit(0);
    nine.setBit(8);
    EXPECT_EQ(FipAnalyze::bitsToBytes(nine), QByteArray::fromHex("0101"));

    const QByteArray bytes = QByteArray::fromHex("a55a0f80");
    const QBitArray bits = FipAnalyze::bytesToBits(bytes);
    EXPECT_EQ(bits.size(), 32);
    EXPECT_EQ(FipAnalyze::bitsToBytes(bits), bytes);
    EXPECT_TRUE(FipAnalyze::bitsToBytes(QBitArray()).isEmpty());
}

TEST(FipAnalyzeBits, MnemonicRanges)
{
    const QBitArray bits = FipAnalyze::bytesToBits(QByteArray::fromHex("c3a5")); // 16 bits
    const struct
    {
        quint16 start, stop;
        bool ok;
        QByteArray bytes;
    } table[] = {
        {4, 11, true, QByteArray::fromHex("5c")},   // high nibble of c3, low nibble of a5
        {0, 15, true, QByteArray::fromHex("c3a5")}, // stop bit 15 is the last one
        {8, 8, true, QByteArray::fromHex("01")},
        {0, 9, true, QByteArray::fromHex("c301")},
        {0, 16, false, QByteArray()},               // stop bit outside the array
        {5, 4, true, QByteArray()},                 // one below the start: an empty range (byte size 0)
        {5, 3, false, QByteArray()},                // further below the start: refused
        {9, 2, false, QByteArray()},
        {0, 65535, false, QByteArray()},
    };
    for (const auto& c : table) {
        bool ok = !c.ok;
        EXPECT_EQ(FipAnalyze::rawFrameBitsToMnemoBytes(bits, c.start, c.stop, &ok), c.bytes) << c.start << ".." << c.stop;
        EXPECT_EQ(ok, c.ok) << c.start << ".." << c.stop;
    }
    EXPECT_EQ(FipAnalyze::rawFrameBitsToMnemoBytes(bits, 4, 11, nullptr), QByteArray::fromHex("5c"));
}

} // namespace
