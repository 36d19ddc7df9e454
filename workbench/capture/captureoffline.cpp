// A raw backup read back: its header gives what the first block of a live
// capture gave, and its records go through the decoders a live block uses.
#include "captureanalyzer.h"

namespace {

const int FRAME_RECORD_HEADER_SHORT = 2;
const int FRAME_RECORD_HEADER_LONG = 3;
const int PACKET_RECORD_HEADER = 3;

// Bytes of the whole frame records (tag, length of one or two bytes, value)
// at the start of `data`.
int wholeFrameRecords(const quint8* data, int size)
{
    int pos = 0;
    for (;;) {
        const int left = size - pos;
        if (left < 1)
            return pos;
        const int header = (data[pos] & 0x80) ? FRAME_RECORD_HEADER_LONG : FRAME_RECORD_HEADER_SHORT;
        if (left < header)
            return pos;
        int length = data[pos + 1];
        if (header == FRAME_RECORD_HEADER_LONG)
            length = length << 8 | data[pos + 2];
        if (left - header < length)
            return pos;
        pos += header + length;
    }
}

// Bytes of the whole packet records (their length counts the whole record)
// at the start of `data`; -1 when a record's length is below its header.
int wholePacketRecords(const quint8* data, int size)
{
    int pos = 0;
    while (size - pos >= PACKET_RECORD_HEADER) {
        const int length = data[pos + 1] << 8 | data[pos + 2];
        if (length < PACKET_RECORD_HEADER)
            return pos > 0 ? pos : -1;
        if (length > size - pos)
            break;
        pos += length;
    }
    return pos;
}

} // namespace

void CaptureAnalyzer::startRawBackup(int version, quint8 speed)
{
    CaptureState& s = m_state;
    s.firstBlockPending = false;
    if (version != 1)
        return; // watcher packets carry the speed in every frame record
    s.captureSpeed = speed;
    s.usPerTick = FipCalculator::getTBit(speed) / 10;
    s.captureSpeedText = FipCalculator::getSpeedStr(nullptr, speed);
    m_hooks->speedKnown(speed);
}

int CaptureAnalyzer::feedRawBackup(int version, const char* data, int size)
{
    m_blockNowMs = m_clock();
    const quint8* bytes = reinterpret_cast<const quint8*>(data);
    if (version == 1) {
        const int whole = wholeFrameRecords(bytes, size);
        treatTlvFipStream(data, whole);
        return whole;
    }
    const int whole = wholePacketRecords(bytes, size);
    if (whole <= 0)
        return whole;
    // A malformed record after whole ones is met again at the next call.
    return treatOvpEvtStream(data, whole) ? whole : -1;
}
