/*
 * Checks FipCalculator against fixed tables: speed texts and codes, bit times, silence and
 * turnaround times with their texts, lists and defaults, slot times, bus arbiter parameters,
 * microsecond formatting, counter conversions and jitter. Each test builds its own FipCalculator
 * or calls the static functions, and compares results with expected values written out case by
 * case. DebugLog captures Qt message output so one test can check which calls report an
 * out-of-range parameter; it must be constructed before those calls, and all instances share one
 * list.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "FipCalculator.h"
#include "qt_print.h"

namespace {

// Indexed by speed code, so speeds[code] is the text getSpeedFromStr must map to code; the texts
// must match exactly, as the lowercase "1 mbits/s" below is refused.
const QString k31 = QStringLiteral("31.25 kbits/s");
const QString k1M = QStringLiteral("1 Mbits/s");
const QString k2M5 = QStringLiteral("2.5 Mbits/s");
const QString k5M = QStringLiteral("5 Mbits/s");
const QString speeds[4] = {k31, k1M, k2M5, k5M};

// Collects the Qt debug lines written while it lives.
class DebugLog
{
public:
    // Clearing the shared list here drops lines kept by an earlier DebugLog; the previous handler
    // is saved so the destructor can put it back.
    DebugLog() { previous = qInstallMessageHandler(&DebugLog::handle); lines().clear(); }
    ~DebugLog() { qInstallMessageHandler(previous); }
    static QStringList& lines()
    {
        // A function-local static, because the handler is a plain function pointer with no object
        // to write into.
        static QStringList list;
        return list;
    }

private:
    // Type and context are ignored, so every message, not only debug ones, lands in the list.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
    QtMessageHandler previous;
};

TEST(FipCalculatorSpeeds, TextsAndCodes)
{
    for (uint8_t code = 0; code < 4; ++code) {
        bool ok = false;
        EXPECT_EQ(FipCalculator::getSpeedFromStr(&ok, speeds[code]), code);
        EXPECT_TRUE(ok);
        EXPECT_EQ(FipCalculator::getSpeedStr(&ok, code), speeds[code]);
        EXPECT_TRUE(ok);
    }
    // ok starts true so the test proves that the failing calls clear it.
    bool ok = true;
    EXPECT_EQ(FipCalculator::getSpeedFromStr(&ok, QStringLiteral("1 mbits/s")), 0);
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(FipCalculator::getSpeedStr(&ok, 4), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(FipCalculator::getSpeedStr(nullptr, 2), k2M5);
    // Bit times in microseconds: 1 / 31250 s is 32 us, and 1 / 2.5 Mbit/s is 0.4 us; code 4 is no
    // speed and gives 0.
    const float tbit[5] = {32.0f, 1.0f, 0.4f, 0.2f, 0.0f};
    for (uint8_t code = 0; code < 5; ++code)
        EXPECT_FLOAT_EQ(FipCalculator::getTBit(code), tbit[code]);
}

struct TimeCase
{
    const QString* speed;
    bool turnaround;
    uint8_t n;
    float us;
    const char* text;
};

TEST(FipCalculatorTimes, SilenceAndTurnaround)
{
    // Silence at 31.25 kbit/s is n × 1024 us (4 gives 4096, 63 gives 64512), and at 1 Mbit/s it is
    // n × 5 us (27 gives 135); a parameter below the range, such as 3 or 26 there, gives 0 and "0
    // us".
    const TimeCase cases[] = {
        {&k31, false, 4, 4096.0f, "4.096 ms"},  {&k31, false, 63, 64512.0f, "64.512 ms"},
        {&k31, false, 3, 0.0f, "0 us"},         {&k1M, false, 26, 0.0f, "0 us"},
        {&k1M, false, 27, 135.0f, "135 us"},    {&k1M, false, 30, 150.0f, "150 us"},
        {&k1M, false, 63, 315.0f, "315 us"},    {&k31, true, 3, 424.0f, "424 us"},
        {&k1M, true, 45, 29.375f, "29.375 us"}, {&k1M, true, 63, 40.625f, "40.625 us"},
        {&k2M5, true, 26, 13.5f, "13.5 us"},    {&k5M, true, 63, 31.75f, "31.75 us"},
        {&k5M, true, 62, 0.0f, "0 us"},
    };
    FipCalculator calc;
    for (const TimeCase& c : cases) {
        // One loop covers both functions, so the trace names the speed, kind and parameter of a
        // failing case.
        SCOPED_TRACE(c.speed->toStdString() + (c.turnaround ? " turnaround " : " silence ") + std::to_string(c.n));
        EXPECT_FLOAT_EQ(c.turnaround ? calc.getTurnAroundTime(*c.speed, c.n) : calc.getSilenceTime(*c.speed, c.n), c.us);
        EXPECT_EQ(c.turnaround ? calc.getTurnAroundTimeStr(*c.speed, c.n) : calc.getSilenceTimeStr(*c.speed, c.n),
                  QString::fromLatin1(c.text));
    }
    EXPECT_FLOAT_EQ(calc.getSilenceTime(QStringLiteral("9 Mbits/s"), 30), 0.0f);
}

TEST(FipCalculatorTimes, OutOfRangeParameterWritesDebugLine)
{
    FipCalculator calc;
    // Constructed after calc and before the calls, so only their messages are kept; the third call
    // is in range and adds none.
    DebugLog log;
    calc.getSilenceTime(k31, 3);
    calc.getTurnAroundTime(k1M, 44);
    calc.getSilenceTime(k1M, 27);
    EXPECT_EQ(DebugLog::lines(),
              QStringList({QStringLiteral("getSilenceTime - Hors Plage"), QStringLiteral("getTurnAroundTime - Hors Plage")}));
}

TEST(FipCalculatorTimes, ListsAndDefaults)
{
    struct
    {
        int silence, turnaround;
        uint8_t silence_default, turnaround_default;
    } const expected[4] = {{60, 61, 4, 3}, {37, 19, 30, 45}, {40, 38, 24, 26}, {41, 1, 23, 63}};
    FipCalculator calc;
    for (int code = 0; code < 4; ++code) {
        SCOPED_TRACE(code);
        const QStringList silences = calc.getSilenceTimeList(speeds[code]);
        const QStringList turnarounds = calc.getTurnAroundTimeList(speeds[code]);
        EXPECT_EQ(silences.size(), expected[code].silence);
        EXPECT_EQ(turnarounds.size(), expected[code].turnaround);
        EXPECT_EQ(calc.getDefaultSilenceParameter(speeds[code]), expected[code].silence_default);
        EXPECT_EQ(calc.getDefaultTurnAroundParameter(speeds[code]), expected[code].turnaround_default);
    }
    EXPECT_EQ(calc.getSilenceTimeList(k1M).first(), QStringLiteral("135 us"));
    EXPECT_EQ(calc.getSilenceTimeList(k1M).last(), QStringLiteral("315 us"));
    EXPECT_EQ(calc.getTurnAroundTimeList(k5M), QStringList{QStringLiteral("31.75 us")});
    // An unknown speed text gives an empty list and default parameters of 0.
    EXPECT_TRUE(calc.getSilenceTimeList(QStringLiteral("fast")).isEmpty());
    EXPECT_EQ(calc.getDefaultSilenceParameter(QStringLiteral("fast")), 0);
    EXPECT_EQ(calc.getDefaultTurnAroundParameter(QStringLiteral("fast")), 0);
}

TEST(FipCalculatorTimes, SlotTimes)
{
    struct
    {
        const QString* speed;
        const char* texts[4];
        float ms[4];
    } const table[] = {
        {&k31, {"100 us", "400 us", "1 ms", "4 ms"}, {0.1f, 0.4f, 1.0f, 4.0f}},
        {&k1M, {"62.5 us", "250 us", "625 us", "2.5 ms"}, {0.0625f, 0.25f, 0.625f, 2.5f}},
        {&k2M5, {"50 us", "200 us", "500 us", "2 ms"}, {0.05f, 0.2f, 0.5f, 2.0f}},
        {&k5M, {"50 us", "200 us", "500 us", "2 ms"}, {0.05f, 0.2f, 0.5f, 2.0f}},
    };
    FipCalculator calc;
    for (const auto& row : table) {
        QStringList texts;
        // m is the slot time multiple 0..3; its text and its value in milliseconds are checked,
        // and the list must hold the four texts in that order.
        for (uint8_t m = 0; m < 4; ++m) {
            texts << QString::fromLatin1(row.texts[m]);
            EXPECT_EQ(calc.getTSlotTimeStr(*row.speed, m), texts.last());
            EXPECT_EQ(calc.getFloatMsTSlotTime(*row.speed, m), row.ms[m]);
        }
        EXPECT_EQ(calc.getTSlotTimeList(*row.speed), texts);
    }
    // Only the two low bits of the multiple count.
    EXPECT_EQ(calc.getTSlotTimeStr(k1M, 5), QStringLiteral("250 us"));
    const QString unknown = QStringLiteral("fast");
    EXPECT_EQ(calc.getTSlotTimeList(unknown), QStringList({QString(), QString(), QString(), QString()}));
    EXPECT_EQ(calc.getFloatMsTSlotTime(unknown, 1), 1.0f);
}

TEST(FipCalculatorBusArbiter, StartAndElectionParameters)
{
    struct
    {
        bool election;
        uint8_t mode, priority, station, maxPriority, maxStation;
        bool ok;
        uint16_t value;
    } const table[] = {
        {false, 0, 0, 0, 0, 0, true, 8712},     {false, 0, 0, 0, 15, 200, true, 8712},
        {false, 1, 0, 0, 0, 31, true, 1544},    {false, 1, 0, 0, 0, 255, true, 8712},
        {false, 2, 0, 0, 15, 255, true, 8712},  {false, 2, 0, 0, 3, 31, true, 776},
        {false, 3, 0, 0, 3, 31, false, 0},      {true, 0, 0, 0, 0, 0, true, 518},
        {true, 0, 15, 255, 0, 0, true, 8708},   {true, 1, 2, 5, 0, 31, true, 208},
        {true, 2, 2, 5, 0, 31, true, 208},      {true, 3, 2, 5, 0, 31, false, 0},
        {true, 1, 255, 255, 0, 255, true, uint16_t(2 * (256 * 256 + 255 + 3))},
    };
    // The last row's expected value is truncated to 16 bits: 2 × (65536 + 258) is 131588, kept as
    // 516.
    FipCalculator calc;
    for (const auto& c : table) {
        // ok starts as the opposite of the expected result, so each case proves the call writes
        // ok.
        bool ok = !c.ok;
        // Start cases use maxPriority and maxStation, and election cases use priority, station and
        // maxStation; the other fields of a row go unused. Mode 3 is refused with 0 in both.
        const uint16_t value = c.election ? calc.getBaElectionParameter(&ok, c.mode, c.priority, c.station, c.maxStation)
                                          : calc.getBaStartParameter(&ok, c.mode, c.maxPriority, c.maxStation);
        EXPECT_EQ(value, c.value) << (c.election ? "election" : "start") << " mode " << int(c.mode);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(FipCalculatorTexts, FloatUsToString)
{
    const struct
    {
        float us;
        const char* text;
    } table[] = {{0.0f, "0 us"},        {0.2f, "0.2 us"},          {1000.0f, "1 ms"},
                 {1000000.0f, "1 s"},   {1234567.0f, "1.23457 s"}, {999.9999f, "1000 us"},
                 {4096.0f, "4.096 ms"}, {62.5f, "62.5 us"}};
    // 999.9999 stays in microseconds but rounds to "1000 us"; values of 1000 and above switch to
    // ms, and from 1000000 to s, with six significant digits as in "1.23457 s".
    for (const auto& c : table)
        EXPECT_EQ(FipCalculator::floatUsToString(c.us), QString::fromLatin1(c.text)) << c.us;
}

TEST(FipCalculatorConversions, CountersAndJitter)
{
    int h = -1, m = -1, s = -1, ms = -1, us = -1;
    // 3723004005 us is 1 h (3600000000) + 2 min (120000000) + 3 s (3000000) + 4 ms (4000) + 5 us.
    FipCalculator::convertUsCounter(3723004005ull, &h, &m, &s, &ms, &us);
    EXPECT_EQ((std::vector<int>{h, m, s, ms, us}), (std::vector<int>{1, 2, 3, 4, 5}));
    FipCalculator::convertUsCounter(0, &h, &m, &s, &ms, &us);
    EXPECT_EQ((std::vector<int>{h, m, s, ms, us}), (std::vector<int>{0, 0, 0, 0, 0}));

    const struct
    {
        uint8_t code;
        uint64_t counter;
        int64_t us;
    } counters[] = {{0, 10, 32}, {1, 10, 1}, {3, 1, 0}, {4, 10, 0}, {1, 15, 2},
                    // Beyond 32 bits: some 6 hours of counts at 5 Mbit/s.
                    {3, 1ull << 40, 21990232064ll}};
    // Expected values are counter × bit time ÷ 10, rounded: 10 counts at code 0 give 32 us, 15 at
    // 1 Mbit/s give 1.5, kept as 2, and 2^40 at 5 Mbit/s gives 21990232064.
    for (const auto& c : counters)
        EXPECT_EQ(FipCalculator::fipCounterToUsCounter(c.code, c.counter), c.us) << int(c.code) << " " << c.counter;

    // Jitter is counted in fiftieths of a bit: 50 at 1 Mbit/s is 1000 ns, and 1 at 31.25 kbit/s is
    // 32000 / 50 = 640 ns.
    EXPECT_FLOAT_EQ(FipCalculator::jitter1FiftiethTbitToNs(1, 50), 1000.0f);
    EXPECT_FLOAT_EQ(FipCalculator::jitter1FiftiethTbitToNs(0, 1), 640.0f);
    // 255 half percents are 127.5% of a bit, or 63.75 fiftieths, kept as 63; 3 are 0.75 fiftieths,
    // kept as 0.
    EXPECT_EQ(FipCalculator::jitterHalfPercentTbitTo1FiftiethTbit(1, 255), 63);
    EXPECT_EQ(FipCalculator::jitterHalfPercentTbitTo1FiftiethTbit(3, 3), 0);
}

} // namespace
