// The statistics of buskern_perf: adding samples, the report and the error
// summary.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "PerfText.h"
#include "common.h"
#include "sta.h"

using namespace perf;

namespace {

// Splits a microsecond count into whole seconds and leftover microseconds, so 1999999 gives 1 s
// and 999999 us.
struct timeval at(long us)
{
    struct timeval t;
    t.tv_sec = us / 1000000;
    t.tv_usec = us % 1000000;
    return t;
}

// Each sample becomes an interval that starts at one second and ends that many microseconds later,
// so the samples in the rows below also exercise carrying across second boundaries. This uses the
// three-argument update_stats, which adds to a single Measure.
void addSamples(Measure* m, const std::vector<long>& samples)
{
    for (long us : samples) {
        const struct timeval start = at(1000000), end = at(1000000 + us);
        update_stats(&start, &end, m);
    }
}

// Builds the text of a table with nothing recorded: the header, a record count of 0, the column
// line, then one "0,0,0" line per row.
std::string zeroTable(const char* header, int rows)
{
    std::string text = std::string(header) + "nb_record[]: 0 - unit: us\nmin,avg,max\n";
    for (int i = 0; i < rows; ++i)
        text += "0,0,0\n";
    return text;
}

// The four tables of a run that measured nothing.
std::string fourZeroTables()
{
    // Variable tables have 125 rows and message tables have 256, the same sizes the row checks
    // below rely on.
    return zeroTable("  - fip variable writing measure: buskern_write_var_by_id()\n", 125) +
           zeroTable("  - fip variable reading measure: buskern_read_var_by_id()\n", 125) +
           zeroTable("  - fip message writing measure: buskern_write_msg()\n", 256) +
           zeroTable("  - fip message reading measure: buskern_read_msg()\n", 256);
}

// print_stats leaves the file position at the end, so it must be rewound before reading. The file
// is then read in chunks until fread returns nothing.
std::string report(FILE* out)
{
    rewind(out);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, out)) > 0)
        text.append(buffer, n);
    return text;
}

// The head lines that print_stats writes for conf_ as set in SetUp: the device type, bitrate code
// 1 shown as SPEED_1M, and access mode 1.
const char kHead[] = "** STATISTICS REPORT\n  - device_type: USB_TYPE\n  - fip_bitrate: SPEED_1M\n  - access_mode: 1\n";

class PerfStats : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests read and write the shared global stats directly, so it is zeroed before each
        // test to keep earlier tests from leaking into later ones.
        clear_stats();
        conf_.device_type = USB_TYPE;
        conf_.fip_speed = 1;
    }
    FIP_DEVICECONF conf_ = {};
};

TEST_F(PerfStats, SamplesGiveMinimumIntegerAverageAndMaximum)
{
    struct Row {
        std::vector<long> samples;
        Measure expected;  // count, sum, min, max
    };
    // In the first row the sum is 5 over 3 samples, and the report prints the average as 1 (see
    // MeasuresAndRowsInTheReport).
    const Row rows[] = {
        {{1, 2, 2}, {3, 5, 1, 2}},
        {{7}, {1, 7, 7, 7}},
        {{0, 5}, {2, 5, 0, 5}},  // the first sample sets the minimum, 0 included
        {{5, 0}, {2, 5, 0, 5}},
        {{1999999, 1}, {2, 2000000, 1, 1999999}},  // across second boundaries
    };
    for (const Row& row : rows) {
        Measure m = {};
        addSamples(&m, row.samples);
        EXPECT_EQ(m.count, row.expected.count);
        EXPECT_EQ(m.sum, row.expected.sum);
        EXPECT_EQ(m.min, row.expected.min);
        EXPECT_EQ(m.max, row.expected.max);
    }
}

// A null min or max pointer makes update_min_max leave the other counter as it is, even when the
// value would change it (1 below 9, 20 above 4).
TEST_F(PerfStats, MinMaxWithoutCountersDoesNothing)
{
    uint64_t min = 4, max = 9;
    update_min_max(1, 2, nullptr, &max);
    update_min_max(20, 2, &min, nullptr);
    EXPECT_EQ(min, 4u);
    EXPECT_EQ(max, 9u);
}

// A run that never started: the head lines and four tables of zeros.
TEST_F(PerfStats, EmptyReportHasOnlyTheTables)
{
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    print_stats(out, &conf_, 1, 1);
    const std::string expected = std::string(kHead) + fourZeroTables();
    EXPECT_EQ(report(out), expected);
    fclose(out);
}

TEST_F(PerfStats, ReportOnStandardOutputStartsWithTheReset)
{
    testing::internal::CaptureStdout();
    // A null stream sends the report to standard output, and it begins with the 4-byte reset
    // sequence "\033[0m"; sizeof kHead - 1 leaves out the terminating null.
    print_stats(nullptr, &conf_, 0, 1);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text.substr(0, 4 + sizeof kHead - 1), std::string("\033[0m") + kHead);
}

TEST_F(PerfStats, MeasuresAndRowsInTheReport)
{
    addSamples(&stats.init, {1, 2, 2});
    addSamples(&stats.events, {16777217, 16777217, 16777217});  // a single-precision sum would lose counts
    const struct timeval t0 = at(0), t3 = at(3), t9 = at(9);
    // The four-argument form adds to one row of a table. Row 0 of var_write gets 3 and 9, so it
    // prints 3,6,9. The table's nb_record[] line shows 2, that row's count.
    update_stats(&t0, &t3, &stats.var_write, 0);
    update_stats(&t0, &t9, &stats.var_write, 0);
    update_stats(&t0, &t9, &stats.var_read, 124);  // the last test variable
    update_stats(&t0, &t3, &stats.msg_read, 255);  // messages of 256 data bytes
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    print_stats(out, &conf_, 0, 1);
    const std::string text = report(out);
    fclose(out);

    const std::string single = std::string(kHead) +
                               "  - init measure: buskern_init_network()\nnb_record: 3 - unit: us\nmin,avg,max\n1,1,2\n"
                               "  - events measure: buskern_read_evt()\nnb_record: 3 - unit: us\nmin,avg,max\n"
                               "16777217,16777217,16777217\n"
                               "  - fip variable writing measure: buskern_write_var_by_id()\nnb_record[]: 2 - unit: us\n"
                               "min,avg,max\n3,6,9\n0,0,0\n";
    EXPECT_EQ(text.substr(0, single.size()), single);
    // nb_record[] reads 0 here even though row 124 holds a sample, because this line shows row 0's
    // count.
    const std::string reads = "  - fip variable reading measure: buskern_read_var_by_id()\nnb_record[]: 0 - unit: us\n";
    const size_t read_at = text.find(reads);
    ASSERT_NE(read_at, std::string::npos);
    // After the header come 12 bytes of "min,avg,max\n" and 123 zero rows of 6 bytes each. Row 123
    // is the last zero row, and row 124 (9,9,9) comes just before the next table.
    EXPECT_EQ(text.find("0,0,0\n9,9,9\n  - fip message writing"), read_at + reads.size() + 12 + 123 * 6);
    EXPECT_EQ(text.substr(text.size() - 12), "0,0,0\n3,3,3\n");
    // Newlines: 4 head lines, 4 each for init and events, 3 header lines for each of the four
    // tables, and one per table row.
    EXPECT_EQ(perftest::occurrences(text, "\n"), 4 + 8 + 3 * 4 + 2 * 125 + 2 * 256u);
}

TEST_F(PerfStats, ErrorSummarySumsEachTable)
{
    // Each table's counts are summed across its rows: var_write 2+3=5, msg_read 4+1=5, and
    // msg_write, untouched, prints 0.
    stats.var_write.errors[0] = 2;
    stats.var_write.errors[124] = 3;
    stats.var_read.errors[7] = 1;
    stats.msg_read.errors[255] = 4;
    stats.msg_read.errors[0] = 1;
    testing::internal::CaptureStdout();
    print_error_summary(TAG_STA1);
    EXPECT_EQ(perftest::masked(testing::internal::GetCapturedStdout()),
              "[DATE] sta1 => [info]  errors detection:\n"
              "[DATE] sta1 => [info]    + buskern_write_var_by_id: 5 error(s)\n"
              "[DATE] sta1 => [info]    + buskern_read_var_by_id: 1 error(s)\n"
              "[DATE] sta1 => [info]    + buskern_write_msg: 0 error(s)\n"
              "[DATE] sta1 => [info]    + buskern_read_msg: 5 error(s)\n");
}

// A run that failed: its report and its summary each name the failure once,
// after the head lines and after the error counts; the rest is as for a run
// that passed.
TEST_F(PerfStats, AFailedRunSaysSoInTheReportAndTheSummary)
{
    const char failure[] = "buskern_start_ba(): Error 0x30000001 - a board that said no.";
    // The error count shows only in the summary; the report tables stay all zero.
    stats.var_read.errors[3] = 2;
    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    print_stats(out, &conf_, 0, 1, failure);
    const std::string expected = std::string(kHead) + "  - test failed: " + failure + "\n" + fourZeroTables();
    EXPECT_EQ(report(out), expected);
    fclose(out);

    testing::internal::CaptureStdout();
    // The failure is printed after the counts, at the error level instead of info.
    print_error_summary(TAG_STA0, failure);
    EXPECT_EQ(perftest::masked(testing::internal::GetCapturedStdout()),
              "[DATE] sta0 => [info]  errors detection:\n"
              "[DATE] sta0 => [info]    + buskern_write_var_by_id: 0 error(s)\n"
              "[DATE] sta0 => [info]    + buskern_read_var_by_id: 2 error(s)\n"
              "[DATE] sta0 => [info]    + buskern_write_msg: 0 error(s)\n"
              "[DATE] sta0 => [info]    + buskern_read_msg: 0 error(s)\n"
              "[DATE] sta0 => [error]   + test failed: buskern_start_ba(): Error 0x30000001 - a board that said no.\n");
}

} // namespace
