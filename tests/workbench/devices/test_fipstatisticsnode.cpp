/*
 * Checks the statistics record with tag 0xC1 in both directions. Built from its tag, it holds 26
 * eight-byte counter leaves with tags 0x01 to 0x1A and 8 text leaves with tags 0x1B to 0x22, laid
 * out in tag order. Parsed from a node, it picks out the counters and texts it recognizes and
 * rebuilds the full set of leaves. Setters change the node length as they go, so get_frame and
 * get_length stay in step with the fields. print_fip_stats_node dumps the texts before the
 * counters.
 */
#include <gtest/gtest.h>

#include <string>

#include "CFipStatisticsNode.h"
#include "tlv_test_util.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Encodes a counter as the record carries it: eight bytes, least significant first, so 0x0102
// gives 02 01 followed by six zeros.
Bytes counter_bytes(uint64_t value)
{
    Bytes out;
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

TEST(CFipStatisticsNode, FreshRecordListsAllLeavesWithDefaults)
{
    CFipStatisticsNode stats(0xC1);
    // 26 counters at 10 bytes each (tag, one length byte, eight value bytes) plus 8 empty texts at
    // 2 bytes each gives 276.
    EXPECT_EQ(stats.get_length(), 26u * 10 + 8 * 2);
    EXPECT_EQ(stats.get_tlv_children().size(), 34u);

    // Tag 0xC1 takes a two-byte length, high byte first, so 0x01 0x14 is 276.
    Bytes expected{0xC1, 0x01, 0x14};
    for (uint8_t tag = 0x01; tag <= 0x1A; ++tag) {
        const Bytes leaf = record(tag, Bytes(8, 0));
        expected.insert(expected.end(), leaf.begin(), leaf.end());
    }
    for (uint8_t tag = 0x1B; tag <= 0x22; ++tag)
        expected.insert(expected.end(), {tag, 0x00});
    EXPECT_EQ(stats.get_frame(), expected);
}

TEST(CFipStatisticsNode, CountersTravelLeastSignificantByteFirst)
{
    CFipStatisticsNode stats(0xC1);
    stats.set_counter_rp_fin(0x0102);
    EXPECT_EQ(stats.get_counter_rp_fin(), 0x0102u);
    const CTLVComponentList children = stats.get_tlv_children();
    ASSERT_EQ(children.size(), 34u);
    // Children sit in tag order starting at 0x01, so the leaf of tag 0x14 (RP_FIN) is at index
    // 0x13.
    EXPECT_EQ(children[0x14 - 1]->get_tag(), 0x14);
    EXPECT_EQ(children[0x14 - 1]->get_value(), (Bytes{0x02, 0x01, 0, 0, 0, 0, 0, 0}));
}

TEST(CFipStatisticsNode, TextsChangeTheLengthAndTooLongTextsAreRefused)
{
    CFipStatisticsNode stats(0xC1);
    EXPECT_TRUE(stats.set_speed("1 Mbits/s"));
    // A text adds its character count to the node length, so the nine characters of the speed give
    // 285.
    EXPECT_EQ(stats.get_length(), 276u + 9);
    EXPECT_EQ(stats.get_speed(), "1 Mbits/s");

    // 255 characters is the most a one-byte length can hold. A text of 256 is refused and leaves
    // the start time empty.
    EXPECT_TRUE(stats.set_duration(std::string(255, 'd')));
    EXPECT_FALSE(stats.set_start_time(std::string(256, 's')));
    EXPECT_EQ(stats.get_start_time(), "");
    EXPECT_EQ(stats.get_length(), 276u + 9 + 255);
    const Bytes frame = stats.get_frame();
    EXPECT_TRUE(TLV::is_tlv_consistent_packet(frame.data(), uint32_t(frame.size())));
}

TEST(CFipStatisticsNode, DecodesCountersOfEightBytesAndEveryText)
{
    const Bytes input = node_record(0xC1, {
        record(0x05, {0x01, 0x02, 0x03, 0x04}),                 // RP_DAT of 4 bytes: ignored
        record(0x1A, counter_bytes(0x1122334455667788ull)),      // FCS errors
        record(0x01, counter_bytes(42)),                         // ID_DAT, out of order
        record(0x1C, {'5', ' ', 'M'}),                           // speed
        record(0x23, {0x01}),                                    // unknown tag
    });
    CFipStatisticsNode stats(parse_node(input));
    // The four-byte RP_DAT leaf is not taken as a counter, and the unknown tag 0x23 is dropped
    // when the record is rebuilt.
    EXPECT_EQ(stats.get_counter_rp_dat(), 0u);
    EXPECT_EQ(stats.get_counter_error_fcs(), 0x1122334455667788ull);
    EXPECT_EQ(stats.get_counter_id_dat(), 42u);
    EXPECT_EQ(stats.get_speed(), "5 M");
    // Rebuilt in tag order with every leaf present.
    const CTLVComponentList children = stats.get_tlv_children();
    ASSERT_EQ(children.size(), 34u);
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->get_tag(), i + 1);
    // Only the three characters of the speed text add to the 276 of the defaults.
    EXPECT_EQ(stats.get_length(), 276u + 3);
}

TEST(CFipStatisticsNode, EncodeDecodeRoundTrip)
{
    CFipStatisticsNode stats(0xC1);
    stats.set_counter_id_dat(1);
    // The largest counter shows that all eight bytes survive the trip, and the frame rebuilt from
    // the decoded copy must match byte for byte.
    stats.set_counter_rp_msg_ack_odd(0xFFFFFFFFFFFFFFFFull);
    stats.set_counter_error_pre(77);
    stats.set_frame_type("FIP");
    stats.set_macrocycle_time("20 ms");
    const Bytes frame = stats.get_frame();

    CFipStatisticsNode back(parse_node(frame));
    EXPECT_EQ(back.get_counter_id_dat(), 1u);
    EXPECT_EQ(back.get_counter_rp_msg_ack_odd(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(back.get_counter_error_pre(), 77u);
    EXPECT_EQ(back.get_frame_type(), "FIP");
    EXPECT_EQ(back.get_macrocycle_time(), "20 ms");
    EXPECT_EQ(back.get_frame(), frame);
}

TEST(CFipStatisticsNode, AnotherTagKeepsTheCopiedChildren)
{
    const Bytes input = node_record(0xC0, {record(0x20, {0x00, 0x01})});
    // 0xC0 is not the statistics tag, so the copied child stays as it was and no counter is
    // decoded from it.
    CFipStatisticsNode stats(parse_node(input));
    EXPECT_EQ(stats.get_tag(), 0xC0);
    EXPECT_EQ(stats.get_tlv_children().size(), 1u);
    EXPECT_EQ(stats.get_counter_id_dat(), 0u);
}

TEST(CFipStatisticsNode, DumpListsTextsThenCountersWithPreBeforeFsd)
{
    CFipStatisticsNode stats(0xC1);
    stats.set_speed("1 Mbits/s");
    stats.set_counter_id_dat(12);
    stats.set_counter_error_pre(3);
    stats.set_counter_error_fsd(4);
    CaptureStdout();
    stats.print_fip_stats_node();
    const std::string out = GetCapturedStdout();
    const std::string expected_head = "[FIP STATISTICS NODE]\n"
                                      "    Frame Type      : \n"
                                      "    Speed           : 1 Mbits/s\n"
                                      "    Start Time      : \n"
                                      "    End Time        : \n"
                                      "    Duration        : \n"
                                      "    Silence Time    : \n"
                                      "    Turn Around Time: \n"
                                      "    Macrocycle Time : \n"
                                      "    ID_DAT          : 12\n"
                                      "    ID_MSG          : 0\n";
    EXPECT_EQ(out.substr(0, expected_head.size()), expected_head);
    const std::string expected_tail = "    RP_FIN          : 0\n"
                                      "    Acquisition Interruptions Errors : 0\n"
                                      "    PRE Errors                       : 3\n"
                                      "    FSD Errors                       : 4\n"
                                      "    Control Errors                   : 0\n"
                                      "    Data Size Errors                 : 0\n"
                                      "    FCS Errors                       : 0\n"
                                      "[END:FIP STATISTICS NODE]\n";
    ASSERT_GE(out.size(), expected_tail.size());
    EXPECT_EQ(out.substr(out.size() - expected_tail.size()), expected_tail);
    int lines = 0;
    for (char c : out)
        lines += (c == '\n');
    // One header line, 8 texts, 26 counters and the end line make 36 lines.
    EXPECT_EQ(lines, 36);
}

} // namespace
