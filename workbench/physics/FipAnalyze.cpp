#include "FipAnalyze.h"

namespace {

struct SizeRange
{
    uint8_t ctrl;
    int min;
    int max;
};

// Whole frame lengths, control byte and FCS included.
const SizeRange frame_sizes[] = {
    {0x03, 5, 5},   {0x05, 5, 5},   {0x29, 5, 5},   {0x09, 5, 5},   // ID_DAT ID_MSG ID_RQ1 ID_RQ2
    {0x02, 6, 131}, {0x06, 6, 131}, {0x2A, 6, 131}, {0x0A, 6, 131}, // RP_DAT RP_DAT_MSG RP_DAT_RQ1/2
    {0x2E, 6, 131}, {0x0E, 6, 131},                                 // RP_DAT_RQ1_MSG RP_DAT_RQ2_MSG
    {0x28, 5, 131}, {0x08, 5, 131},                                 // RP_RQ1 RP_RQ2
    {0x04, 9, 265}, {0x14, 9, 265}, {0x94, 9, 265},                 // RP_MSG_NOACK ACKe ACKo
    {0x30, 3, 3},   {0xB0, 3, 3},   {0x10, 3, 3},   {0x90, 3, 3},   // RP_ACKpe ACKpo ACKme ACKmo
    {0x40, 3, 3},                                                   // RP_FIN
};

// Value lengths of the watcher's frame record tags; -1 for any length.
struct TagSize
{
    uint8_t tag;
    int length;
};

const TagSize tag_sizes[] = {
    {0x20, 2}, {0x21, 1}, {0x22, 1}, {0x23, 8}, {0x30, 4}, {0x31, 2},
    {0x32, 2}, {0x33, 1}, {0x34, 8}, {0x90, -1}, {0xC0, -1},
};

const SizeRange* find_frame(uint8_t ctrl)
{
    for (const SizeRange& entry : frame_sizes) {
        if (entry.ctrl == ctrl)
            return &entry;
    }
    return nullptr;
}

const TagSize* find_tag(uint8_t tag)
{
    for (const TagSize& entry : tag_sizes) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool FipAnalyze::isValidFrameCtrl(uint8_t ctrl)
{
    return find_frame(ctrl) != nullptr;
}

bool FipAnalyze::isValidFrameSize(uint8_t ctrl, int length)
{
    const SizeRange* entry = find_frame(ctrl);
    return !entry || (length >= entry->min && length <= entry->max);
}

bool FipAnalyze::isValidTlvTag(uint8_t tag)
{
    return find_tag(tag) != nullptr;
}

bool FipAnalyze::isValidTlvSize(uint8_t tag, int length)
{
    const TagSize* entry = find_tag(tag);
    return !entry || entry->length < 0 || entry->length == length;
}

bool FipAnalyze::isValidMacrocycle(uint32_t start, uint32_t candidate, Cycles cycles)
{
    const uint32_t n = uint32_t(cycles.size());
    const uint32_t period = candidate - start;
    // A period of 0 would never advance through the list. A period is taken
    // only when it is below half the list rounded down (p < n / 2): the list
    // then holds at least two whole blocks and two more microcycles, so that a
    // capture too short to show a repetition (A B A B A) yields nothing.
    if (n == 0 || period == 0 || period >= n / 2)
        return false;
    for (uint64_t base = candidate; base < n; base += period) {
        for (uint32_t i = 0; i < period && base + i < n; ++i) {
            if (cycles.at(int(start + i)) != cycles.at(int(base + i)))
                return false;
        }
    }
    return true;
}

FipAnalyze::Cycles FipAnalyze::homeCycleDetectionAlgo(Cycles cycles)
{
    // The first and last microcycles may have been captured incompletely.
    if (cycles.size() > 2) {
        cycles.removeFirst();
        cycles.removeLast();
    }
    if (cycles.isEmpty())
        return Cycles();
    const int half = cycles.size() / 2;
    for (int i = 1; i <= half; ++i) {
        if (cycles.at(i) == cycles.at(0) && isValidMacrocycle(0, uint32_t(i), cycles))
            return cycles.mid(0, i);
    }
    return Cycles();
}

bool FipAnalyze::areMacrocyclesEqual(Cycles a, Cycles b)
{
    if (a.isEmpty() || b.isEmpty() || a.size() != b.size())
        return false;
    const int n = a.size();
    for (int r = 0; r < n; ++r) {
        if (b.at(r) != a.at(0))
            continue;
        bool same = true;
        for (int i = 1; i < n && same; ++i)
            same = (a.at(i) == b.at((r + i) % n));
        if (same)
            return true;
    }
    return false;
}

QBitArray FipAnalyze::bytesToBits(QByteArray bytes)
{
    QBitArray bits(bytes.size() * 8);
    for (int k = 0; k < bytes.size(); ++k) {
        const uint8_t byte = uint8_t(bytes.at(k));
        for (int j = 0; j < 8; ++j)
            bits.setBit(8 * k + j, (byte >> j) & 1);
    }
    return bits;
}

QByteArray FipAnalyze::bitsToBytes(QBitArray bits)
{
    QByteArray bytes((bits.size() + 7) / 8, '\0');
    for (int k = 0; k < bits.size(); ++k) {
        if (bits.testBit(k))
            bytes[k / 8] = char(uint8_t(bytes.at(k / 8)) | (1u << (k % 8)));
    }
    return bytes;
}

QByteArray FipAnalyze::rawFrameBitsToMnemoBytes(const QBitArray& bits, quint16 startBit, quint16 stopBit, bool* ok)
{
    if (ok)
        *ok = false;
    // A stop bit one below the start is the empty range of a zero-size
    // mnemonic; further below it would be a negative size.
    if (stopBit >= bits.size() || stopBit + 1 < startBit)
        return QByteArray();
    if (ok)
        *ok = true;
    QBitArray range(stopBit + 1 - startBit);
    for (int k = startBit; k <= stopBit; ++k)
        range.setBit(k - startBit, bits.testBit(k));
    return bitsToBytes(range);
}
