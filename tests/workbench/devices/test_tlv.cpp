/*
 * Exercises the TLV layer: the buffer checker and splitter, the CTLVLeaf and CTLVNode parsers, and
 * nodes built by adding children. In these cases the tag byte alone sets the record's kind. 0x20
 * to 0x22 are one-byte-length leaves, 0x90 is a two-byte-length leaf, 0xC0 is a two-byte-length
 * node and 0x40 is a one-byte-length node. A buffer is cut into whole records up to the first
 * record that does not fit, and the checker, the splitter and create_tlv_components must all stop
 * at that same record. Diagnostics go to standard output, so tests capture it to count or compare
 * lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "CTLV.h"
#include "tlv_test_util.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Counts newline characters, one per diagnostic line printed.
int count_lines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += (c == '\n');
    return lines;
}

struct SplitCase
{
    const char* name;
    Bytes input;
    // What is_tlv_consistent_packet must return. records lists the whole records the split must
    // give, in order.
    bool consistent;
    std::vector<Bytes> records;
    int split_diagnostics; // lines the split prints
};

// Listed by its name, not by its bytes, beside the test's name.
void PrintTo(const SplitCase& row, std::ostream* os) { *os << row.name; }

class TlvSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(TlvSplit, ChecksAndCutsBufferIntoWholeRecords)
{
    const SplitCase& c = GetParam();
    CaptureStdout();
    // A refused buffer prints exactly one line, and a consistent one prints nothing.
    EXPECT_EQ(TLV::is_tlv_consistent_packet(c.input.data(), uint32_t(c.input.size())), c.consistent);
    const std::string check_output = GetCapturedStdout();
    EXPECT_EQ(count_lines(check_output), c.consistent ? 0 : 1) << check_output;

    CaptureStdout();
    EXPECT_EQ(TLV::tlv_packet_split(c.input.data(), uint32_t(c.input.size())), c.records);
    const std::string split_output = GetCapturedStdout();
    EXPECT_EQ(count_lines(split_output), c.split_diagnostics) << split_output;

    CaptureStdout();
    // The parser must stop where the split stopped, with each component re-encoding to the same
    // bytes as its record.
    const CTLVComponentList components = CTLVNode::create_tlv_components(c.input.data(), uint32_t(c.input.size()));
    // The parser's own output is discarded; only the other two calls have their lines counted.
    GetCapturedStdout();
    ASSERT_EQ(components.size(), c.records.size());
    for (size_t i = 0; i < components.size(); ++i)
        EXPECT_EQ(components[i]->get_frame(), c.records[i]);
}

// 300 bytes is more than a one-byte length can hold, so the record needs the two-byte length of
// tag 0x90.
const Bytes big_value(300, 0x5A);

INSTANTIATE_TEST_SUITE_P(
    Buffers, TlvSplit,
    testing::Values(
        SplitCase{"Empty", {}, true, {}, 0},
        SplitCase{"OneLeaf", {0x20, 0x02, 0xAB, 0xCD}, true, {{0x20, 0x02, 0xAB, 0xCD}}, 0},
        SplitCase{"TwoByteLength", {0x90, 0x00, 0x03, 0x01, 0x02, 0x03}, true, {{0x90, 0x00, 0x03, 0x01, 0x02, 0x03}}, 0},
        SplitCase{"LongTwoByteValue", record(0x90, big_value), true, {record(0x90, big_value)}, 0},
        SplitCase{"Node",
                  {0xC0, 0x00, 0x07, 0x20, 0x02, 0x00, 0x01, 0x21, 0x01, 0x01},
                  true,
                  {{0xC0, 0x00, 0x07, 0x20, 0x02, 0x00, 0x01, 0x21, 0x01, 0x01}},
                  0},
        // An empty value completes its record at once, in the middle or at the end.
        SplitCase{"EmptyValueThenRecord", {0x20, 0x00, 0x21, 0x01, 0x05}, true, {{0x20, 0x00}, {0x21, 0x01, 0x05}}, 0},
        SplitCase{"FinalEmptyValue", {0x21, 0x01, 0x05, 0x20, 0x00}, true, {{0x21, 0x01, 0x05}, {0x20, 0x00}}, 0},
        SplitCase{"FinalEmptyTwoByteValue", {0x90, 0x00, 0x00}, true, {{0x90, 0x00, 0x00}}, 0},
        // A header cut by the end of the buffer: the rest has not arrived.
        SplitCase{"CutTag", {0x21, 0x01, 0x05, 0x20}, false, {{0x21, 0x01, 0x05}}, 0},
        SplitCase{"CutTwoByteLength", {0x21, 0x01, 0x05, 0x90, 0x00}, false, {{0x21, 0x01, 0x05}}, 0},
        // A value running past the end: one diagnostic for the whole buffer.
        SplitCase{"OneByteShort", {0x21, 0x01, 0x05, 0x20, 0x02, 0xAB}, false, {{0x21, 0x01, 0x05}}, 1},
        SplitCase{"LengthFarTooLong", concat({{0x21, 0x01, 0x05, 0x90, 0xFF, 0xFF}, Bytes(100, 0x11)}), false,
                  {{0x21, 0x01, 0x05}}, 1}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(TlvConsistency, ReportsOffsetReachedAndSize)
{
    const Bytes input{0x21, 0x01, 0x05, 0x20, 0x02, 0xAB};
    CaptureStdout();
    EXPECT_FALSE(TLV::is_tlv_consistent_packet(input.data(), uint32_t(input.size())));
    // The second record starts at 3. Its value starts at 5 and claims 2 bytes, so it reaches 7 in
    // a buffer of 6, and 7 is the offset reported.
    EXPECT_EQ(GetCapturedStdout(), "non consistent tlv packet, tag_offset: 0007, size: 0006\n");
}

TEST(TlvConsistency, CutHeaderReportsOffsetOfCutRecord)
{
    const Bytes input{0x21, 0x01, 0x05, 0x90, 0x00};
    CaptureStdout();
    EXPECT_FALSE(TLV::is_tlv_consistent_packet(input.data(), uint32_t(input.size())));
    // Tag 0x90 at offset 3 needs a three-byte header but only two bytes remain, so the offset of
    // the cut record is reported rather than a value end.
    EXPECT_EQ(GetCapturedStdout(), "non consistent tlv packet, tag_offset: 0003, size: 0005\n");
}

TEST(TlvSplitDiagnostic, NamesValueEndAndBufferSize)
{
    const Bytes input{0x21, 0x01, 0x05, 0x20, 0x02, 0xAB};
    CaptureStdout();
    // The same 5 + 2 = 7 against a size of 6 as above, in the splitter's own wording.
    TLV::tlv_packet_split(input.data(), uint32_t(input.size()));
    EXPECT_EQ(GetCapturedStdout(), "ERROR TLV PACKET SPLIT !! LEN field too important"
                                   " - cframe_start_value_index + cframe_value_length = 0007 - frame size = 0006\n");
}

TEST(TlvParse, LeafRecordGivesTagLengthValueAndDumpLine)
{
    const Bytes input{0x20, 0x02, 0xAB, 0xCD};
    const CTLVComponentList list = CTLVNode::create_tlv_components(input.data(), uint32_t(input.size()));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0]->is_node());
    EXPECT_FALSE(list[0]->is_two_byte_length());
    EXPECT_EQ(list[0]->get_tag(), 0x20);
    EXPECT_EQ(list[0]->get_length(), 2u);
    EXPECT_EQ(list[0]->get_value(), (Bytes{0xAB, 0xCD}));
    CaptureStdout();
    list[0]->ls_r();
    // A leaf dumps its tag in hex, its length flag, and each value byte as a lowercase 0x pair.
    EXPECT_EQ(GetCapturedStdout(), "    [TLV BASIC] [tag: 20 - two_byte_length(0)] - 0xab 0xcd\n");
}

TEST(TlvParse, NodeRecordParsesChildrenDumpsThemAndEncodesBack)
{
    const Bytes input{0xC0, 0x00, 0x07, 0x20, 0x02, 0x00, 0x01, 0x21, 0x01, 0x01};
    const CTLVComponentList list = CTLVNode::create_tlv_components(input.data(), uint32_t(input.size()));
    ASSERT_EQ(list.size(), 1u);
    const CTLVComponentPtr& node = list[0];
    EXPECT_TRUE(node->is_node());
    // Tag 0xC0 marks a node with a two-byte length, so its value is everything after the
    // three-byte header.
    EXPECT_TRUE(node->is_two_byte_length());
    EXPECT_EQ(node->get_tag(), 0xC0);
    EXPECT_EQ(node->get_length(), 7u);
    EXPECT_EQ(node->get_value(), Bytes(input.begin() + 3, input.end()));
    ASSERT_EQ(node->get_tlv_children().size(), 2u);
    EXPECT_EQ(node->get_frame(), input);
    CaptureStdout();
    // Dumping a node prints one line per child and no line for the node itself.
    node->ls_r();
    EXPECT_EQ(GetCapturedStdout(), "    [TLV BASIC] [tag: 20 - two_byte_length(0)] - 0x00 0x01\n"
                                   "    [TLV BASIC] [tag: 21 - two_byte_length(0)] - 0x01\n");
}

TEST(TlvParse, EmptyValueDumpsNoneAndEmptyNodeHasNoChildren)
{
    CTLVLeaf leaf(0x90);
    CaptureStdout();
    leaf.ls_r();
    // The tag-only constructor leaves the value empty, and an empty value is dumped as none.
    EXPECT_EQ(GetCapturedStdout(), "    [TLV BASIC] [tag: 90 - two_byte_length(1)] - none\n");

    const Bytes empty_node{0xC0, 0x00, 0x00};
    // A node whose length is zero parses to no children and still encodes its three-byte header.
    CTLVNode node(empty_node.data(), uint32_t(empty_node.size()));
    EXPECT_EQ(node.get_tag(), 0xC0);
    EXPECT_TRUE(node.get_tlv_children().empty());
    EXPECT_EQ(node.get_frame(), empty_node);
}

TEST(TlvParse, RecordConstructorsRefuseWrongKindAndShortHeaders)
{
    const Bytes leaf_bytes{0x20, 0x02, 0xAB, 0xCD};
    const Bytes node_bytes{0xC0, 0x00, 0x00};
    const Bytes two_byte_leaf{0x90, 0x00, 0x00};
    // The flags still come from the first byte, when there is one.
    struct Case
    {
        const char* name;
        CTLVComponentPtr component;
        bool node;
        bool two_byte_length;
    } cases[] = {
        {"leaf parser on node tag", boost::make_shared<CTLVLeaf>(node_bytes.data(), 3u), true, true},
        {"node parser on leaf tag", boost::make_shared<CTLVNode>(leaf_bytes.data(), 4u), false, false},
        {"leaf without length", boost::make_shared<CTLVLeaf>(leaf_bytes.data(), 1u), false, false},
        {"leaf without low length byte", boost::make_shared<CTLVLeaf>(two_byte_leaf.data(), 2u), false, true},
        {"node without low length byte", boost::make_shared<CTLVNode>(node_bytes.data(), 2u), true, true},
        {"leaf of nothing", boost::make_shared<CTLVLeaf>(nullptr, 0u), false, false},
        {"node of nothing", boost::make_shared<CTLVNode>(nullptr, 0u), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.component->is_node(), c.node) << c.name;
        EXPECT_EQ(c.component->is_two_byte_length(), c.two_byte_length) << c.name;
        // Whatever went wrong, nothing past the flags is kept: tag, length, value and children all
        // stay zero or empty.
        EXPECT_EQ(c.component->get_tag(), 0) << c.name;
        EXPECT_EQ(c.component->get_length(), 0u) << c.name;
        EXPECT_TRUE(c.component->get_value().empty()) << c.name;
        EXPECT_TRUE(c.component->get_tlv_children().empty()) << c.name;
    }
}

TEST(TlvBuild, AddGrowsNodeLengthByEncodedChildSize)
{
    const uint8_t one = 0x07;
    const Bytes five{1, 2, 3, 4, 5};
    auto node = boost::make_shared<CTLVNode>(0xC0);
    EXPECT_TRUE(node->add(boost::make_shared<CTLVLeaf>(0x21, &one, 1u)));
    // A child adds its encoded size: tag 0x21 with one value byte is 3 bytes.
    EXPECT_EQ(node->get_length(), 3u);
    EXPECT_TRUE(node->add(boost::make_shared<CTLVLeaf>(0x90, five.data(), 5u)));
    // Tag 0x90 with five value bytes adds 1 + 2 + 5 = 8, giving 11.
    EXPECT_EQ(node->get_length(), 11u);

    const Bytes expected = node_record(0xC0, {record(0x21, {0x07}), record(0x90, five)});
    EXPECT_EQ(node->get_frame(), expected);

    // Nested nodes built with the tag constructors encode to a consistent buffer.
    CTLVNode outer(0x41, {node, boost::make_shared<CTLVLeaf>(0x22, &one, 1u)});
    // The inner node encodes to 14 bytes (3 header bytes plus 11) and the 0x22 leaf to 3, so the
    // outer length is 17.
    EXPECT_EQ(outer.get_length(), expected.size() + 3);
    const Bytes frame = outer.get_frame();
    EXPECT_TRUE(TLV::is_tlv_consistent_packet(frame.data(), uint32_t(frame.size())));
    // Parsing the built frame and encoding it again must give the same bytes.
    EXPECT_EQ(CTLVNode(frame.data(), uint32_t(frame.size())).get_frame(), frame);
}

TEST(TlvBuild, ValuesTooLongForTheLengthFieldAreRefused)
{
    const Bytes v255(255, 0xEE);
    const Bytes v256(256, 0xEE);

    CTLVLeaf short_leaf(0x20, v256.data(), 256u);
    // A value too long for a one-byte length is refused by the constructor, which leaves the leaf
    // empty.
    EXPECT_TRUE(short_leaf.get_value().empty());
    EXPECT_EQ(short_leaf.get_length(), 0u);
    EXPECT_FALSE(short_leaf.set_value(v256.data(), 256u));
    EXPECT_TRUE(short_leaf.set_value(v255.data(), 255u));
    // At 255 bytes, adding even one more is refused, and so is raising the length to 256. The
    // frame keeps the 255-byte value.
    EXPECT_FALSE(short_leaf.add_value(v255.data(), 1u));
    EXPECT_FALSE(short_leaf.set_length(256u));
    EXPECT_EQ(short_leaf.get_frame(), record(0x20, v255));

    CTLVLeaf long_leaf(0x90, v256.data(), 256u);
    EXPECT_EQ(long_leaf.get_frame(), record(0x90, v256));
    // Turning it into a one-byte-length tag would truncate the length.
    EXPECT_FALSE(long_leaf.set_tag(0x20));
    EXPECT_EQ(long_leaf.get_tag(), 0x90);

    // A one-byte-length node refuses the child that would carry it past 255.
    CTLVNode node(0x40);
    EXPECT_TRUE(node.add(boost::make_shared<CTLVLeaf>(0x20, v255.data(), 200u)));
    // The first child encodes to 202 bytes. The second would add 62 for a total of 264, past 255,
    // so it is refused and the length stays 202.
    EXPECT_FALSE(node.add(boost::make_shared<CTLVLeaf>(0x20, v255.data(), 60u)));
    EXPECT_EQ(node.get_length(), 202u);
    EXPECT_EQ(node.get_tlv_children().size(), 1u);

    CTLVNode all_or_nothing(0x40, {boost::make_shared<CTLVLeaf>(0x20, v255.data(), 200u),
                                   boost::make_shared<CTLVLeaf>(0x20, v255.data(), 60u)});
    // When the listed children do not all fit, none of them is kept.
    EXPECT_EQ(all_or_nothing.get_length(), 0u);
    EXPECT_TRUE(all_or_nothing.get_tlv_children().empty());
}

TEST(TlvBuild, CopySharesChildren)
{
    const Bytes input = node_record(0xC0, {record(0x21, {0x01})});
    auto node = parse_node(input);
    CTLVNode copy(node);
    EXPECT_EQ(copy.get_tag(), 0xC0);
    EXPECT_EQ(copy.get_length(), node->get_length());
    EXPECT_EQ(copy.get_value(), node->get_value());
    ASSERT_EQ(copy.get_tlv_children().size(), 1u);
    // The copy holds the same child objects, not copies of them.
    EXPECT_EQ(copy.get_tlv_children()[0].get(), node->get_tlv_children()[0].get());
}

TEST(TlvParse, ComponentsOutliveTheirListAndSiblings)
{
    const Bytes input{0x20, 0x01, 0x07, 0x21, 0x02, 0x08, 0x09, 0x22, 0x00};
    CTLVComponentPtr kept;
    {
        const CTLVComponentList list = CTLVNode::create_tlv_components(input.data(), uint32_t(input.size()));
        ASSERT_EQ(list.size(), 3u);
        // Components are shared pointers, so the one kept from the list still holds its record
        // after the list and its siblings are gone.
        kept = list[1];
    }
    EXPECT_EQ(kept->get_frame(), (Bytes{0x21, 0x02, 0x08, 0x09}));
}

TEST(TlvParse, DeepNestingStopsAtTheDepthLimit)
{
    // 3000 nested nodes: far deeper than any capture record.
    Bytes bytes = record(0x21, {0x01});
    for (int i = 0; i < 3000; ++i)
        bytes = record(0xC0, bytes);
    // The parser stops descending at max_depth, so the chain of first children walked below ends
    // before reaching all 3001 records.
    const CTLVComponentList list = CTLVNode::create_tlv_components(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(list.size(), 1u);
    unsigned levels = 0;
    CTLVComponentPtr current = list[0];
    while (current) {
        ++levels;
        const CTLVComponentList children = current->get_tlv_children();
        current = children.empty() ? CTLVComponentPtr() : children[0];
    }
    // The walk counts the top node too, hence max_depth + 1.
    EXPECT_EQ(levels, CTLVNode::max_depth + 1);
}

} // namespace
