// Physical-layer arithmetic of a FIP network: bit, silence, turnaround and slot
// times of each speed, bus-arbiter parameters, counter and jitter conversions,
// and the frame check sequence of captured frames.
#ifndef QUENDRIX_FIPCALCULATOR_H
#define QUENDRIX_FIPCALCULATOR_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "TParameters.h"

class FipCalculator
{
public:
    FipCalculator();

    // Speed code of a speed text ("1 Mbits/s"...), compared case-sensitively;
    // 0 with *ok false when the text is not one of the four.
    static uint8_t getSpeedFromStr(bool* ok, const QString& text);
    // Text of speed codes 0..3; empty with *ok false otherwise. ok may be null.
    static QString getSpeedStr(bool* ok, uint8_t code);
    // Bit time in microseconds; 0 for a code above 3.
    static float getTBit(uint8_t code);
    // A counter in tenths of a bit time, in microseconds.
    static int64_t fipCounterToUsCounter(uint8_t code, uint64_t counter);
    // A jitter in fiftieths of a bit time, in nanoseconds.
    static float jitter1FiftiethTbitToNs(uint8_t code, uint8_t jitter);
    // A jitter in half percents of a bit time, in fiftieths of a bit time.
    static uint8_t jitterHalfPercentTbitTo1FiftiethTbit(uint8_t code, uint8_t jitter);
    static void convertUsCounter(uint64_t us, int* hours, int* minutes, int* seconds, int* milliseconds,
                                 int* microseconds);
    // "<6 significant digits> us", or " ms" from 1000 us, or " s" from 1 s.
    static QString floatUsToString(float us);

    // Silence and turnaround times of parameter n at a speed, in microseconds;
    // 0 for an unknown speed or a parameter outside the speed's range.
    float getSilenceTime(const QString& speed, uint8_t n) const;
    float getTurnAroundTime(const QString& speed, uint8_t n) const;
    QString getSilenceTimeStr(const QString& speed, uint8_t n) const;
    QString getTurnAroundTimeStr(const QString& speed, uint8_t n) const;
    // One text per legal parameter of the speed, in increasing order.
    QStringList getSilenceTimeList(const QString& speed) const;
    QStringList getTurnAroundTimeList(const QString& speed) const;
    uint8_t getDefaultSilenceParameter(const QString& speed) const;
    uint8_t getDefaultTurnAroundParameter(const QString& speed) const;

    // Station slot time of a multiple code (its two low bits count).
    QString getTSlotTimeStr(const QString& speed, uint8_t multiple) const;
    QStringList getTSlotTimeList(const QString& speed) const;
    float getFloatMsTSlotTime(const QString& speed, uint8_t multiple) const;

    // Bus-arbiter start and election parameters, in silence times, for the
    // optimisation modes 0 to 2; 0 with *ok false for another mode.
    uint16_t getBaStartParameter(bool* ok, uint8_t mode, uint8_t maxPriority, uint8_t maxStation) const;
    uint16_t getBaElectionParameter(bool* ok, uint8_t mode, uint8_t priority, uint8_t stationAddress,
                                    uint8_t maxStation) const;

    // Frame check sequence: fipType true for FIP frames (CRC-16/GSM), false for
    // WorldFIP frames (CRC-16/PROFIBUS).
    uint16_t FCSCalcul(bool fipType, std::vector<uint8_t> frame) const;
    uint16_t FCSCalcul(bool fipType, const uint8_t* data, size_t size) const;
    // Checks a whole captured frame whose last two bytes are its FCS, high byte
    // first. A frame shorter than 2 bytes is invalid with both outputs 0.
    bool isValidFCS(bool fipType, std::vector<uint8_t> frame, uint16_t* received, uint16_t* computed) const;

    void initCRCTables();

private:
    static bool codeInRange(const QString& speed, uint8_t n, const uint8_t (&min)[4], const uint8_t (&max)[4],
                            const char* outOfRange, uint8_t* code);
    QStringList timeList(const QString& speed, const uint8_t (&min)[4], const uint8_t (&max)[4],
                         QString (FipCalculator::*timeText)(const QString&, uint8_t) const) const;

    TParameters parameters;
    uint16_t crcTableFip[256];
    uint16_t crcTableWorldFip[256];
};

#endif
