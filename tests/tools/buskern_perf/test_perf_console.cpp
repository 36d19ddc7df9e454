// The log line, the board and medium printouts and the time helpers of
// buskern_perf.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "PerfText.h"
#include "common.h"

using namespace perf;

namespace {

// Every log line opens with a colour reset and the date's colour, then the date, which logged()
// masks.
const char kDateRun[] = "\033[0m\033[0;32m[DATE] ";

// Captures what one _print call writes to stdout. The message goes through "%s", so its own text
// is never read as a format.
std::string logged(int tag, int level, const char* message, int* written = nullptr)
{
    testing::internal::CaptureStdout();
    const int n = _print(tag, level, "%s", message);
    if (written != nullptr)
        *written = n;
    // Unlike perftest::masked, this accepts any two digits and leaves the escape codes in place,
    // so the colours can be compared.
    static const std::regex kDate("\\[[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}\\]");
    return std::regex_replace(testing::internal::GetCapturedStdout(), kDate, "[DATE]");
}

TEST(PerfConsole, LogLineTagsLevelsAndColours)
{
    struct Row {
        int tag, level;
        const char* middle;  // between the date and the message
    };
    const Row rows[] = {
        {TAG_STA0, LEVEL_INFO, "\033[0m\033[1msta0 \033[0m=> [info]  "},
        {TAG_STA1, LEVEL_WARN, "\033[0msta1 \033[0m=> \033[0;33m[warn]  "},
        {TAG_APP, LEVEL_ERROR, "\033[0mapp  \033[0m=> \033[0;31m[error] "},
        {5, LEVEL_EVENT, "\033[0m???% \033[0m=> \033[0;36m[event] "},
        {TAG_APP, 7, "\033[0mapp  \033[0m=> [????]  "},
        {-1, -1, "\033[0m???% \033[0m=> [????]  "},
    };
    for (const Row& row : rows) {
        int written = 0;
        EXPECT_EQ(logged(row.tag, row.level, "text 42\n", &written),
                  std::string(kDateRun) + row.middle + "text 42\n\033[0m")
            << row.tag << " " << row.level;
        // 8 is the length of "text 42\n", so _print's count covers the message only, not the date,
        // tag or colour codes.
        EXPECT_EQ(written, 8);
    }
}

TEST(PerfConsole, DateIsMonthDayAndMicroseconds)
{
    const std::string date = get_date();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(date, m, std::regex("([0-9]{2})-([0-9]{2}) [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}")))
        << date;
    // The month is checked to lie between 1 and 12, so it is 1-based.
    const int month = std::stoi(m[1]);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
}

TEST(PerfConsole, BoardDescription)
{
    FIP_DEVICECONF conf = {};
    conf.device_type = USB_TYPE;
    conf.device_index = 3;
    conf.product_number = 0x51440001;
    conf.device_version[0] = 2;
    conf.device_version[1] = 10;
    conf.device_version[2] = 7;
    conf.fip_speed = 2;
    conf.fip_impedance = 1;
    testing::internal::CaptureStdout();
    print_device_info(&conf);
    // The version prints in decimal with dots (2.10.7), the product number as eight hex digits,
    // and speed code 2 as two speeds.
    EXPECT_EQ(perftest::masked(testing::internal::GetCapturedStdout()),
              "[DATE] app  => [info]     device_type     : USB_TYPE\n"
              "[DATE] app  => [info]     device_index    : 3\n"
              "[DATE] app  => [info]     product_number  : 0x51440001\n"
              "[DATE] app  => [info]     device_version  : 2.10.7\n"
              "[DATE] app  => [info]     fip_speed       : SPEED_2M5 or SPEED_5M\n"
              "[DATE] app  => [info]     fip_impedance   : IMPEDANCE_120\n");
}

TEST(PerfConsole, BoardWordsAreWholeValues)
{
    struct Row {
        uint32_t value;
        const char *type, *speed, *impedance;
    };
    // 0x101 gives unknown for all three, so each text function compares the whole word, not just
    // its low byte.
    const Row rows[] = {
        {0, "UNKNOWN_TYPE", "SPEED_31K25", "IMPEDANCE_150"},
        {1, "PCI_PCIE_TYPE", "SPEED_1M", "IMPEDANCE_120"},
        {2, "USB_TYPE", "SPEED_2M5 or SPEED_5M", "UNKNOWN_IMPEDANCE"},
        {3, "UNKNOWN_TYPE", "UNKNOWN_SPEED", "UNKNOWN_IMPEDANCE"},
        {0x101, "UNKNOWN_TYPE", "UNKNOWN_SPEED", "UNKNOWN_IMPEDANCE"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(device_type_text(static_cast<int32_t>(row.value)), row.type) << row.value;
        EXPECT_STREQ(fip_speed_text(row.value), row.speed) << row.value;
        EXPECT_STREQ(fip_impedance_text(row.value), row.impedance) << row.value;
    }
}

TEST(PerfConsole, MediumPrintout)
{
    // The initialisers follow the order in which the fields print. 0x0015 sets bits 0, 2 and 4;
    // the expected text shows these as channel 1's three flags, and channel 2's flags read 0. The
    // printout ends with a blank line.
    const FIP_MEDIUM medium = {1, 2, 3, 4, 5, 6, 7, 0x0001, 0x8000, 0x0015};
    testing::internal::CaptureStdout();
    print_medium(&medium);
    EXPECT_EQ(perftest::masked(testing::internal::GetCapturedStdout()),
              "[DATE] app  => [info]  medium state:\n"
              "[DATE] app  => [info]    No_Error_Channel1   : 1\n"
              "[DATE] app  => [info]    No_Error_Channel2   : 2\n"
              "[DATE] app  => [info]    Error_Channel1      : 3\n"
              "[DATE] app  => [info]    Error_Channel2      : 4\n"
              "[DATE] app  => [info]    Error_No_Echo       : 5\n"
              "[DATE] app  => [info]    Error_Testp_Channel1: 6\n"
              "[DATE] app  => [info]    Error_Testp_Channel2: 7\n"
              "[DATE] app  => [info]    BA_Current_Macrocyle: 0001h\n"
              "[DATE] app  => [info]    BA_Status           : 8000h - [UNKNOWN]\n"
              "[DATE] app  => [info]    FIELDUAL_Status     : 0015h\n"
              "[DATE] app  => [info]      [Channel 1 - Active: 1 - TX Error: 1 - Watchdog Error: 1]\n"
              "[DATE] app  => [info]      [Channel 2 - Active: 0 - TX Error: 0 - Watchdog Error: 0]\n\n");
}

TEST(PerfConsole, ArbiterStatusNames)
{
    struct Row {
        uint16_t status;
        const char* name;
    };
    // Both 0x8000 and 0x0004 are unknown: only the exact listed codes have a name, and neither the
    // high bit alone nor the low bits alone select one.
    const Row rows[] = {
        {0x0000, "STOPPED"},          {0x0003, "STARTING"},       {0x0007, "IDLE"},
        {0x8004, "APER. MSG WINDOW"}, {0x800B, "APER. VAR WINDOW"}, {0x8010, "WAITING TIME"},
        {0x8022, "MACRO END"},        {0x8023, "SENDING ID_DAT"}, {0x8025, "SENDING ID_MSG"},
        {0x8028, "TESTING"},          {0x8029, "TESTING END"},    {0x8031, "WAITING SYNC."},
        {0x8032, "WAITING SYNC. SILENT"}, {0x8038, "PENDING"},    {0x8000, "UNKNOWN"},
        {0x0004, "UNKNOWN"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(ba_status_text(row.status), row.name) << row.status;
}

TEST(PerfConsole, ElapsedMicroseconds)
{
    struct Row {
        struct timeval end, start;
        int64_t us;
    };
    // Seconds and microseconds are subtracted separately in 64 bits. For example, (11 s, 100 us)
    // minus (10 s, 999900 us) gives 1000000 - 999800 = 200 us.
    const Row rows[] = {
        {{10, 700}, {10, 200}, 500},
        {{11, 100}, {10, 999900}, 200},  // across a second: the seconds balance the negative part
        {{5000, 0}, {0, 0}, 5000000000LL},  // beyond 32 bits
        {{3, 0}, {3, 0}, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(get_elapsed_us(&row.end, &row.start), row.us);
}

TEST(PerfConsole, MonotonicTimeAndSleep)
{
    struct timeval a, b;
    _gettime(&a);
    _usleep(2000);
    _gettime(&b);
    // The two readings are at least 2000 us apart, so _usleep never returns early.
    EXPECT_GE(get_elapsed_us(&b, &a), 2000);
}

} // namespace
