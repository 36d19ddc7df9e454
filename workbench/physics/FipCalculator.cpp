/*
 * Converts between speed codes 0 to 3, their texts and the per-speed times, and computes arbiter
 * parameters and frame check sequences. Static methods read a shared default TParameters, while
 * instance methods read the member `parameters`. Range checks go through codeInRange, and the time
 * lists are built by timeList calling a text method through a member pointer. The constructor
 * fills both CRC tables, which FCSCalcul and isValidFCS read.
 */
#include "FipCalculator.h"

#include <algorithm>
#include <limits>

#include <QtDebug>
#include <QtGlobal>

namespace {

const uint8_t speed_count = 4;

// The position of each text is its speed code: "31.25 kbits/s" is 0 and "5 Mbits/s" is 3.
const char* const speed_texts[speed_count] = {"31.25 kbits/s", "1 Mbits/s", "2.5 Mbits/s", "5 Mbits/s"};

// Station slot times in microseconds: a base slot (per speed) times 1, 4, 10
// or 40. The two fastest speeds share a row.
const float slot_us[3][4] = {
    {100.0f, 400.0f, 1000.0f, 4000.0f},
    {62.5f, 250.0f, 625.0f, 2500.0f},
    {50.0f, 200.0f, 500.0f, 2000.0f},
};

// Built on the first call and shared by the static methods, which have no instance parameters.
const TParameters& constants()
{
    static const TParameters parameters;
    return parameters;
}

// Every out-flag may be null.
void set_flag(bool* ok, bool value)
{
    if (ok)
        *ok = value;
}

// Most-significant-bit-first table of a 16-bit generator.
void build_crc_table(uint16_t generator, uint16_t (&table)[256])
{
    // Each index is shifted through eight steps as the high byte, XOR-ing the generator whenever a
    // 1 leaves bit 15. For i = 1, 0x0100 reaches 0x8000 after seven shifts, and the eighth gives
    // the generator itself.
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t reg = uint16_t(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x8000) ? uint16_t((reg << 1) ^ generator) : uint16_t(reg << 1);
        table[i] = reg;
    }
}

} // namespace

FipCalculator::FipCalculator()
{
    initCRCTables();
}

uint8_t FipCalculator::getSpeedFromStr(bool* ok, const QString& text)
{
    // The flag is set to true first and cleared only when no text matches. The returned 0 is also
    // a real code, so callers must check ok.
    set_flag(ok, true);
    for (uint8_t code = 0; code < speed_count; ++code) {
        if (text == QLatin1String(speed_texts[code]))
            return code;
    }
    set_flag(ok, false);
    return 0;
}

QString FipCalculator::getSpeedStr(bool* ok, uint8_t code)
{
    const bool known = code < speed_count;
    set_flag(ok, known);
    return known ? QString::fromLatin1(speed_texts[code]) : QString();
}

// Reads the shared default table, not an instance's parameters.
float FipCalculator::getTBit(uint8_t code)
{
    return code < speed_count ? constants().tBitUs[code] : 0.0f;
}

int64_t FipCalculator::fipCounterToUsCounter(uint8_t code, uint64_t counter)
{
    if (code >= speed_count)
        return 0;
    // A counter in tenths of a bit time is counter × tBit / 10 microseconds. Results at or above
    // int64's maximum are clamped to it.
    const float us = float(counter) * (getTBit(code) / 10.0f);
    // Rounded into 64 bits: a 32-bit result would overflow after some
    // 35 minutes of counts at 5 Mbit/s.
    if (us >= float(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return qRound64(us);
}

float FipCalculator::jitter1FiftiethTbitToNs(uint8_t code, uint8_t jitter)
{
    // jitter × tBit / 50 gives microseconds, and × 1000 turns them into nanoseconds.
    return float(jitter) * (getTBit(code) / 50.0f) * 1000.0f;
}

uint8_t FipCalculator::jitterHalfPercentTbitTo1FiftiethTbit(uint8_t /*code*/, uint8_t jitter)
{
    // One fiftieth is four half percents; the remainder is dropped.
    return uint8_t(jitter >> 2);
}

void FipCalculator::convertUsCounter(uint64_t us, int* hours, int* minutes, int* seconds, int* milliseconds,
                                     int* microseconds)
{
    // Worked through 3 723 004 005 us: 1 h, a rest of 123 004 005, then 2 min, 3 s, 4 ms and 5 us.
    // Null outputs are skipped.
    const uint64_t us_per_hour = 3600000000ull;
    const uint64_t rest = us % us_per_hour;
    const int parts[5] = {int(us / us_per_hour), int(rest / 60000000ull), int(rest % 60000000ull / 1000000ull),
                          int(rest % 1000000ull / 1000ull), int(rest % 1000ull)};
    int* outputs[5] = {hours, minutes, seconds, milliseconds, microseconds};
    for (int i = 0; i < 5; ++i) {
        if (outputs[i])
            *outputs[i] = parts[i];
    }
}

// 2500 gives "2.5 ms", 999.9 stays "999.9 us" and 1 000 000 gives "1 s".
QString FipCalculator::floatUsToString(float us)
{
    // The thresholds are tested on the float itself, before any division.
    if (us >= 1000000.0f)
        return QString::number(double(us) / 1000000.0, 'g', 6) + QLatin1String(" s");
    if (us >= 1000.0f)
        return QString::number(double(us) / 1000.0, 'g', 6) + QLatin1String(" ms");
    return QString::number(double(us), 'g', 6) + QLatin1String(" us");
}

// The speed code of a speed text when parameter n lies in that speed's range;
// false otherwise, with the debug line for a parameter out of range.
bool FipCalculator::codeInRange(const QString& speed, uint8_t n, const uint8_t (&min)[4], const uint8_t (&max)[4],
                                const char* outOfRange, uint8_t* code)
{
    // An unknown speed fails silently; only a parameter out of range prints the debug line.
    bool ok = false;
    *code = getSpeedFromStr(&ok, speed);
    if (!ok)
        return false;
    if (n < min[*code] || n > max[*code]) {
        qDebug("%s", outOfRange);
        return false;
    }
    return true;
}

// One text per parameter of the speed's range, in increasing order.
QStringList FipCalculator::timeList(const QString& speed, const uint8_t (&min)[4], const uint8_t (&max)[4],
                                    QString (FipCalculator::*timeText)(const QString&, uint8_t) const) const
{
    QStringList list;
    bool ok = false;
    const uint8_t code = getSpeedFromStr(&ok, speed);
    if (!ok)
        return list;
    // An unsigned counter keeps a maximum of 255 from wrapping a uint8_t and looping forever.
    for (unsigned n = min[code]; n <= max[code]; ++n)
        list << (this->*timeText)(speed, uint8_t(n));
    return list;
}

float FipCalculator::getSilenceTime(const QString& speed, uint8_t n) const
{
    uint8_t code = 0;
    if (!codeInRange(speed, n, parameters.silenceMin, parameters.silenceMax, "getSilenceTime - Hors Plage", &code))
        return 0.0f;
    return float(n) * parameters.silenceUnitUs[code];
}

float FipCalculator::getTurnAroundTime(const QString& speed, uint8_t n) const
{
    uint8_t code = 0;
    if (!codeInRange(speed, n, parameters.turnAroundMin, parameters.turnAroundMax, "getTurnAroundTime - Hors Plage",
                     &code))
        return 0.0f;
    // The turnaround always includes one and a quarter bit times.
    const float steps = float(n) * parameters.turnAroundUnitUs[code];
    // Adds 1.25 bit times to n turnaround units, summed in double.
    return float(double(steps) + 1.25 * double(parameters.tBitUs[code]));
}

QString FipCalculator::getSilenceTimeStr(const QString& speed, uint8_t n) const
{
    return floatUsToString(getSilenceTime(speed, n));
}

QString FipCalculator::getTurnAroundTimeStr(const QString& speed, uint8_t n) const
{
    return floatUsToString(getTurnAroundTime(speed, n));
}

QStringList FipCalculator::getSilenceTimeList(const QString& speed) const
{
    return timeList(speed, parameters.silenceMin, parameters.silenceMax, &FipCalculator::getSilenceTimeStr);
}

QStringList FipCalculator::getTurnAroundTimeList(const QString& speed) const
{
    return timeList(speed, parameters.turnAroundMin, parameters.turnAroundMax, &FipCalculator::getTurnAroundTimeStr);
}

uint8_t FipCalculator::getDefaultSilenceParameter(const QString& speed) const
{
    bool ok = false;
    const uint8_t code = getSpeedFromStr(&ok, speed);
    // An unknown speed gives 0.
    return ok ? parameters.silenceDefault[code] : 0;
}

uint8_t FipCalculator::getDefaultTurnAroundParameter(const QString& speed) const
{
    bool ok = false;
    const uint8_t code = getSpeedFromStr(&ok, speed);
    return ok ? parameters.turnAroundDefault[code] : 0;
}

QString FipCalculator::getTSlotTimeStr(const QString& speed, uint8_t multiple) const
{
    bool ok = false;
    const uint8_t code = getSpeedFromStr(&ok, speed);
    if (!ok)
        return QString();
    // Codes 2 and 3 share row 2, and only the two low bits of the multiple count. "1 Mbits/s" with
    // multiple 2 (or 6) reads 625 us, shown as "625 us".
    return floatUsToString(slot_us[std::min<uint8_t>(code, 2)][multiple & 0x03]);
}

QStringList FipCalculator::getTSlotTimeList(const QString& speed) const
{
    QStringList list;
    // Gives four entries, one per multiple code 0 to 3, each empty for an unknown speed.
    for (uint8_t multiple = 0; multiple < 4; ++multiple)
        list << getTSlotTimeStr(speed, multiple);
    return list;
}

float FipCalculator::getFloatMsTSlotTime(const QString& speed, uint8_t multiple) const
{
    bool ok = false;
    const uint8_t code = getSpeedFromStr(&ok, speed);
    // An unknown speed gives 1 ms here, not 0.
    if (!ok)
        return 1.0f;
    // For example, code 0 with multiple 3 gives 4000 / 1000 = 4 ms.
    return slot_us[std::min<uint8_t>(code, 2)][multiple & 0x03] / 1000.0f;
}

// With N stations (256 in mode 0, maxStation + 1 otherwise) and P priority
// levels (16 in modes 0 and 1, maxPriority + 1 in mode 2), the start parameter
// is 2 × (N × P + 260) silence times.
uint16_t FipCalculator::getBaStartParameter(bool* ok, uint8_t mode, uint8_t maxPriority, uint8_t maxStation) const
{
    const unsigned stations = maxStation + 1u;
    unsigned start = 0;
    switch (mode) {
    case 0:
        // Mode 0 is the formula with N = 256 and P = 16: 2 × (4096 + 260) = 8712.
        start = 8712;
        break;
    case 1:
        // Mode 1 is 2 × (N × 16 + 260) written out. In mode 2, maxStation 31 and maxPriority 3
        // give 2 × (32 × 4 + 260) = 776.
        start = stations * 32 + 520;
        break;
    case 2:
        start = 2 * (stations * (maxPriority + 1u) + 260);
        break;
    default:
        set_flag(ok, false);
        return 0;
    }
    set_flag(ok, true);
    return uint16_t(start);
}

// The election parameter is 2 × (N × (priority + 1) + stationAddress + 3).
uint16_t FipCalculator::getBaElectionParameter(bool* ok, uint8_t mode, uint8_t priority, uint8_t stationAddress,
                                               uint8_t maxStation) const
{
    unsigned stations = 0;
    switch (mode) {
    case 0:
        // Mode 0 ignores maxStation. In mode 1, maxStation 15, priority 2 and address 5 give 2 ×
        // (16 × 3 + 5 + 3) = 112.
        stations = 256;
        break;
    case 1:
    case 2:
        stations = maxStation + 1u;
        break;
    default:
        set_flag(ok, false);
        return 0;
    }
    set_flag(ok, true);
    return uint16_t(2 * (stations * (priority + 1u) + stationAddress + 3));
}

void FipCalculator::initCRCTables()
{
    // One table per generator; FCSCalcul picks the table by fipType.
    build_crc_table(0x1021, crcTableFip);
    build_crc_table(0x1DCF, crcTableWorldFip);
}

uint16_t FipCalculator::FCSCalcul(bool fipType, std::vector<uint8_t> frame) const
{
    return FCSCalcul(fipType, frame.data(), frame.size());
}

uint16_t FipCalculator::FCSCalcul(bool fipType, const uint8_t* data, size_t size) const
{
    const uint16_t* table = fipType ? crcTableFip : crcTableWorldFip;
    // FIP starts the register at 0 and WorldFIP at 0xFFFF. Each byte XOR-ed with the register's
    // high byte indexes the table, and the result is inverted. An empty frame gives 0xFFFF for FIP
    // and 0x0000 for WorldFIP.
    uint16_t reg = fipType ? 0x0000 : 0xFFFF;
    for (size_t i = 0; i < size; ++i)
        reg = uint16_t(table[(reg >> 8) ^ data[i]] ^ (reg << 8));
    return uint16_t(~reg);
}

bool FipCalculator::isValidFCS(bool fipType, std::vector<uint8_t> frame, uint16_t* received,
                               uint16_t* computed) const
{
    uint16_t rx = 0;
    uint16_t calc = 0;
    bool valid = false;
    if (frame.size() >= 2) {
        const size_t body = frame.size() - 2;
        // The FCS is the last two bytes, high first: 0x12 0x34 reads 0x1234. It is checked against
        // the FCS of the bytes before them.
        rx = uint16_t(frame[body] << 8 | frame[body + 1]);
        calc = FCSCalcul(fipType, frame.data(), body);
        valid = (rx == calc);
    }
    // Both outputs are written even for a frame too short to check, as 0.
    if (received)
        *received = rx;
    if (computed)
        *computed = calc;
    return valid;
}
