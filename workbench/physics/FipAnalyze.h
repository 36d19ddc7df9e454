// Stateless checks and conversions applied to captured bus traffic: frame
// control bytes and sizes, watcher TLV tags and sizes, macrocycle detection and
// comparison, and the byte/bit conversions that cut mnemonic values out of
// frame data.
#ifndef QUENDRIX_FIPANALYZE_H
#define QUENDRIX_FIPANALYZE_H

#include <cstdint>

#include <QBitArray>
#include <QByteArray>
#include <QList>

class FipAnalyze
{
public:
    typedef QList<quint16> Microcycle;
    typedef QList<Microcycle> Cycles;

    // One of the 20 known FIP control bytes.
    static bool isValidFrameCtrl(uint8_t ctrl);
    // Whether a whole frame (control byte, contents, FCS) of `length` bytes is
    // allowed for the control byte; true for an unknown control byte.
    static bool isValidFrameSize(uint8_t ctrl, int length);
    // One of the 11 tags of the watcher's frame records.
    static bool isValidTlvTag(uint8_t tag);
    // Whether a value length is the one the tag requires; true for tags of any
    // length and unknown tags.
    static bool isValidTlvSize(uint8_t tag, int length);

    // True when, from `candidate` on, the list repeats the microcycles that
    // begin at `start` with period candidate - start.
    static bool isValidMacrocycle(uint32_t start, uint32_t candidate, Cycles cycles);
    // The macrocycle found in a sequence of microcycles, empty when none.
    static Cycles homeCycleDetectionAlgo(Cycles cycles);
    // Whether two macrocycles hold the same microcycles up to a rotation.
    static bool areMacrocyclesEqual(Cycles a, Cycles b);

    // Bit 8k + j of the result is bit j (0 the least significant) of byte k.
    static QBitArray bytesToBits(QByteArray bytes);
    static QByteArray bitsToBytes(QBitArray bits);
    // Bits startBit..stopBit (inclusive) as bytes, startBit becoming bit 0.
    // *ok is false and the result empty when the stop bit lies outside the
    // array or below the start bit. ok may be null.
    static QByteArray rawFrameBitsToMnemoBytes(const QBitArray& bits, quint16 startBit, quint16 stopBit, bool* ok);
};

#endif
