/*
 * Tests for CFipNode: decoding a captured-frame node parsed from TLV bytes, the setters, the
 * symbol stream built for OV, and the dump printed to stdout. Each test builds its bytes with the
 * record, node_record and parse_node helpers, then reads the result back through the accessors.
 * The parameterized suites name each row after its case, so a failing row shows up under that
 * name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CFipNode.h"
#include "tlv_test_util.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Wraps the leaf records in one node record, tag 0xC0 unless given, parses it back into a node and
// decodes it. Another tag is how the tests get a node that is not a frame.
CFipNode decode(std::initializer_list<Bytes> leaves, uint8_t tag = 0xC0)
{
    return CFipNode(parse_node(node_record(tag, leaves)));
}

// One leaf per known tag, each of the size its field takes, so every value must land in its own
// field and none in another's.
TEST(CFipNodeDecode, EveryLeafFillsItsField)
{
    const CFipNode n = decode({
        record(0x20, {0x03, 0x7F}),
        record(0x21, {0x02}),
        record(0x22, {0x9A}),
        record(0x23, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}),
        record(0x30, {0x11, 0x22, 0x33, 0x44}),
        record(0x31, {0x01, 0x02}),
        record(0x32, {0xBE, 0xEF}),
        record(0x33, {0x2C}),
        record(0x34, {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8}),
        record(0x90, {0x03, 0x12, 0x34, 0xAA, 0xBB}),
        record(0x55, {0x01}), // unknown tags are skipped
    });
    EXPECT_EQ(n.get_tag(), 0xC0);
    EXPECT_EQ(n.get_frame_status(), 0x037F);
    EXPECT_EQ(n.get_frame_type(), 2);
    EXPECT_TRUE(n.is_WorldFIP_type());
    EXPECT_FALSE(n.is_FIP_type());
    EXPECT_EQ(n.get_counter(), 0x9A);
    EXPECT_EQ(n.get_frame_number(), 0x0102030405060708ull);
    EXPECT_EQ(n.get_Above_IFC(), 0x11223344u);
    EXPECT_EQ(n.get_FC(), 0x0102);
    EXPECT_EQ(n.get_GLC(), 0xBEEF);
    EXPECT_EQ(n.get_jitter_max(), 0x2C);
    EXPECT_EQ(n.get_date_tick(), 0xF1F2F3F4F5F6F7F8ull);
    EXPECT_EQ(n.get_fip_data(), (Bytes{0x03, 0x12, 0x34, 0xAA, 0xBB}));
    // The unknown 0x55 leaf is skipped for decoding but still kept as a child, so all 11 leaves
    // are counted.
    EXPECT_EQ(n.get_tlv_children().size(), 11u);
    // Status 0x037F: bits 0-6, 8 and 9.
    EXPECT_TRUE(n.is_glitch() && n.is_no_FSD() && n.is_FSD_unknown() && n.is_no_FED());
    EXPECT_TRUE(n.is_FC_overflow() && n.is_IFC_overflow() && n.is_GLC_overflow());
    EXPECT_TRUE(n.is_TXErr1() && n.is_TXErr2());
    // Bit 10 of 0x037F is clear, which reads as channel 1.
    EXPECT_EQ(n.get_CHSL(), 1);
}

TEST(CFipNodeDecode, StatusWordGivesFlags)
{
    // Status 0x0403 sets bits 0 and 1 (glitch, no FSD) and bit 10, which selects channel 2; every
    // other flag must stay clear.
    const CFipNode n = decode({record(0x20, {0x04, 0x03})});
    EXPECT_EQ(n.get_frame_status(), 0x0403);
    EXPECT_EQ(n.get_CHSL(), 2);
    EXPECT_TRUE(n.is_no_FSD());
    EXPECT_TRUE(n.is_glitch());
    EXPECT_FALSE(n.is_FSD_unknown() || n.is_no_FED() || n.is_FC_overflow() || n.is_IFC_overflow() ||
                 n.is_GLC_overflow() || n.is_TXErr1() || n.is_TXErr2());
}

// One row: a leaf whose length does not fit its field, an accessor widened to uint64_t, and the
// value expected back.
struct SizeCase
{
    const char* name;
    Bytes leaf;
    std::function<uint64_t(const CFipNode&)> field;
    uint64_t expected;
};

// Listed by its name, not by its bytes, beside the test's name.
void PrintTo(const SizeCase& row, std::ostream* os) { *os << row.name; }

class CFipNodeLeafSize : public testing::TestWithParam<SizeCase>
{
};

TEST_P(CFipNodeLeafSize, SizesOutsideTheFieldAreIgnored)
{
    const SizeCase& c = GetParam();
    EXPECT_EQ(c.field(decode({c.leaf})), c.expected);
}

// Folds the glitch flag into bit 16, so a rejected status leaf must leave both the word and the
// flag at zero.
uint64_t status(const CFipNode& n) { return n.get_frame_status() | (n.is_glitch() ? 0x10000 : 0); }
uint64_t type(const CFipNode& n) { return n.get_frame_type(); }
uint64_t counter(const CFipNode& n) { return n.get_counter(); }
uint64_t number(const CFipNode& n) { return n.get_frame_number(); }
uint64_t above(const CFipNode& n) { return n.get_Above_IFC(); }
uint64_t fc(const CFipNode& n) { return n.get_FC(); }
uint64_t glc(const CFipNode& n) { return n.get_GLC(); }
uint64_t jitter(const CFipNode& n) { return n.get_jitter_max(); }
uint64_t tick(const CFipNode& n) { return n.get_date_tick(); }

// Status, type, counter, jitter, FC and GLC take a leaf of their exact size only. Above IFC takes
// up to 4 bytes, so 2 bytes give 0x0102 and 5 give 0. Frame number and date tick take up to 8
// bytes, read big-endian, so 3 bytes give 0x010203, while 9 bytes or none give 0.
INSTANTIATE_TEST_SUITE_P(
    Leaves, CFipNodeLeafSize,
    testing::Values(
        SizeCase{"Status3Bytes", record(0x20, {0x00, 0x01, 0x01}), status, 0},
        SizeCase{"Status1Byte", record(0x20, {0x01}), status, 0},
        SizeCase{"Type2Bytes", record(0x21, {0x01, 0x01}), type, 0},
        SizeCase{"CounterEmpty", record(0x22, {}), counter, 0},
        SizeCase{"Jitter2Bytes", record(0x33, {0x01, 0x01}), jitter, 0},
        SizeCase{"FC1Byte", record(0x31, {0x01}), fc, 0},
        SizeCase{"GLC3Bytes", record(0x32, {0x01, 0x02, 0x03}), glc, 0},
        SizeCase{"AboveIFC2Bytes", record(0x30, {0x01, 0x02}), above, 0x0102},
        SizeCase{"AboveIFC5Bytes", record(0x30, {0x01, 0x02, 0x03, 0x04, 0x05}), above, 0},
        SizeCase{"FrameNumber1Byte", record(0x23, {0xFE}), number, 0xFE},
        SizeCase{"FrameNumber9Bytes", record(0x23, Bytes(9, 0x01)), number, 0},
        SizeCase{"FrameNumberEmpty", record(0x23, {}), number, 0},
        SizeCase{"DateTick3Bytes", record(0x34, {0x01, 0x02, 0x03}), tick, 0x010203},
        SizeCase{"DateTick9Bytes", record(0x34, Bytes(9, 0x01)), tick, 0}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(CFipNodeDecode, AnotherTagGivesClearedRecord)
{
    // Valid status and data leaves under tag 0xC1 still leave every field cleared; only the tag is
    // kept.
    const CFipNode n = decode({record(0x20, {0x04, 0x03}), record(0x90, {0x03})}, 0xC1);
    EXPECT_EQ(n.get_tag(), 0xC1);
    EXPECT_EQ(n.get_frame_status(), 0);
    EXPECT_FALSE(n.is_glitch());
    EXPECT_TRUE(n.get_fip_data().empty());

    // A null node decodes like a foreign tag, with tag 0.
    const CFipNode from_null{boost::shared_ptr<CTLVNode>()};
    EXPECT_EQ(from_null.get_tag(), 0);
    EXPECT_EQ(from_null.get_frame_status(), 0);
}

TEST(CFipNodeDecode, FrameTypeThreeSetsNeitherTypeFlag)
{
    // Type 1 is FIP and type 2 WorldFIP; 3 sets neither flag.
    const CFipNode n = decode({record(0x21, {0x03})});
    EXPECT_FALSE(n.is_FIP_type());
    EXPECT_FALSE(n.is_WorldFIP_type());
    EXPECT_EQ(decode({record(0x21, {0x01})}).is_FIP_type(), true);
}

TEST(CFipNodeSetters, FlagSettersAreIndependentUntilStatusIsSetAgain)
{
    // A flag setter changes only its own flag and leaves the status word read back at 0.
    CFipNode n;
    n.set_TXErr1(true);
    EXPECT_TRUE(n.is_TXErr1());
    EXPECT_FALSE(n.is_TXErr2() || n.is_glitch() || n.is_no_FSD());
    EXPECT_EQ(n.get_frame_status(), 0);
    // Setting the status word rewrites every flag from it: 0x0201 clears TXErr1 and sets TXErr2
    // (bit 9) and glitch (bit 0).
    n.set_frame_status(0x0201);
    EXPECT_FALSE(n.is_TXErr1());
    EXPECT_TRUE(n.is_TXErr2());
    EXPECT_TRUE(n.is_glitch());
    n.set_frame_type(1);
    EXPECT_TRUE(n.is_FIP_type());
    n.set_CHSL(2);
    EXPECT_EQ(n.get_CHSL(), 2);
    // Only 2 selects channel 2; 3 reads back as 1.
    n.set_CHSL(3);
    EXPECT_EQ(n.get_CHSL(), 1);
}

struct FormatCase
{
    const char* name;
    std::function<void(CFipNode&)> setup;
    std::vector<uint16_t> symbols;
};

// Listed by its name, not by its bytes, beside the test's name.
void PrintTo(const FormatCase& row, std::ostream* os) { *os << row.name; }

class CFipNodeFormat : public testing::TestWithParam<FormatCase>
{
};

// Shared start: data 0x03 0x12 0x34 and FC 0x0102. In the plain row the first data byte gets 0x100
// added (0x103). The next four symbols are the bytes of Next IFC plus FC, highest first: 0 +
// 0x0102 gives 0x000 0x000 0x001 0x002. The last symbol holds the status bits.
TEST_P(CFipNodeFormat, SymbolStream)
{
    CFipNode n;
    n.set_fip_data({0x03, 0x12, 0x34});
    n.set_FC(0x0102);
    GetParam().setup(n);
    EXPECT_EQ(n.get_formatted_frame_for_OV(), GetParam().symbols);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CFipNodeFormat,
    testing::Values(
        FormatCase{"Plain", [](CFipNode&) {}, {0x103, 0x012, 0x034, 0x000, 0x000, 0x001, 0x002, 0x000}},
        FormatCase{"Glitch", [](CFipNode& n) { n.set_glitch(true); },
                   {0x1FD, 0x0FD, 0x000, 0x000, 0x001, 0x002, 0x020}},
        FormatCase{"NoFsd", [](CFipNode& n) { n.set_frame_status(0x0002); },
                   {0x1FE, 0x0FE, 0x000, 0x000, 0x001, 0x002, 0x040}},
        FormatCase{"UnknownFsd", [](CFipNode& n) { n.set_frame_status(0x0004); },
                   {0x1FE, 0x0FE, 0x000, 0x000, 0x001, 0x002, 0x080}},
        // Channel and transmit errors in bits 0-2, an overflow in bit 3.
        FormatCase{"StatusBits", [](CFipNode& n) { n.set_frame_status(0x0720); },
                   {0x103, 0x012, 0x034, 0x000, 0x000, 0x001, 0x002, 0x00F}},
        FormatCase{"DurationAddsNextIfc",
                   [](CFipNode& n) {
                       // 0x12340001 + 0xFFFF = 0x12350000, so the four symbols are 0x012 0x035
                       // 0x000 0x000, with the carry into the upper half.
                       n.set_FC(0xFFFF);
                       n.set_Next_IFC(0x12340001);
                   },
                   {0x103, 0x012, 0x034, 0x012, 0x035, 0x000, 0x000, 0x000}},
        FormatCase{"FifoOverflowNoBytes",
                   [](CFipNode& n) {
                       // With no data bytes the frame still opens with a lone 0x100, after the
                       // overflow prefix of 0x1FC 0x0FC and five zero symbols.
                       n.set_fip_data({});
                       n.set_FIFO_overflow();
                   },
                   {0x1FC, 0x0FC, 0, 0, 0, 0, 0, 0x100, 0x000, 0x000, 0x001, 0x002, 0x000}},
        FormatCase{"FifoOverflowWithBytes", [](CFipNode& n) { n.set_FIFO_overflow(); },
                   {0x1FC, 0x0FC, 0, 0, 0, 0, 0, 0x103, 0x012, 0x034, 0x000, 0x000, 0x001, 0x002, 0x000}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(CFipNodeDump, PrintsEveryField)
{
    // Status 0x0411 prints No PRE (bit 0) and FC Overflow (bit 4) as true, and canal2 from bit 10.
    // The 2-byte date tick is padded to 16 hex digits, and Data Length counts the two data bytes.
    const CFipNode n = decode({
        record(0x20, {0x04, 0x11}),
        record(0x21, {0x01}),
        record(0x22, {0x0A}),
        record(0x30, {0x00, 0x01, 0x02, 0x03}),
        record(0x31, {0x0B, 0xCD}),
        record(0x32, {0x00, 0x07}),
        record(0x33, {0x05}),
        record(0x34, {0x12, 0x34}),
        record(0x90, {0x03, 0xAB}),
    });
    CaptureStdout();
    n.print_fip_node();
    EXPECT_EQ(GetCapturedStdout(), "[FIP NODE]\n"
                                   "    Frame Type      :FIP\n"
                                   "    Channel         :canal2\n"
                                   "    Counter (8bits) :0a\n"
                                   "    IFC Counter     :00010203\n"
                                   "    FC Counter      :0bcd\n"
                                   "    GLC Counter     :0007\n"
                                   "    Jitter Max      :05\n"
                                   "    Date Tick       :0000000000001234\n"
                                   "    No PRE          :true\n"
                                   "    No FSD          :false\n"
                                   "    Unknown FSD     :false\n"
                                   "    No FED          :false\n"
                                   "    FC Overflow     :true\n"
                                   "    IFC Overflow    :false\n"
                                   "    GLC Overflow    :false\n"
                                   "    TXERR1          :false\n"
                                   "    TXERR2          :false\n"
                                   "    Data Length     :0002\n"
                                   "    Data : 0x03 0xab\n"
                                   "[END:FIP NODE]\n");
}

TEST(CFipNodeDump, FrameTypeOtherThanFipPrintsWorldFip)
{
    // Any type other than 1 prints WorldFIP, and with no data leaf the Data line ends right after
    // its colon.
    const CFipNode n = decode({record(0x21, {0x03})});
    CaptureStdout();
    n.print_fip_node();
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("    Frame Type      :WorldFIP\n"), std::string::npos);
    EXPECT_NE(out.find("    Data :\n"), std::string::npos);
}

} // namespace
