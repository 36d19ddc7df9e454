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
// at the start of `data`; `malformed` is set when the record after them has a
// length below its header.
int wholePacketRecords(const quint8* data, int size, bool* malformed)
{
    int pos = 0;
    while (size - pos >= PACKET_RECORD_HEADER) {
        const int length = data[pos + 1] << 8 | data[pos + 2];
        if (length < PACKET_RECORD_HEADER) {
            *malformed = true;
            break;
        }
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

int CaptureAnalyzer::feedRawBackup(int version, const char* data, int size, bool* malformed)
{
    m_blockNowMs = m_clock();
    *malformed = false;
    const quint8* bytes = reinterpret_cast<const quint8*>(data);
    if (version == 1) {
        const int whole = wholeFrameRecords(bytes, size);
        treatTlvFipStream(data, whole);
        return whole;
    }
    const int whole = wholePacketRecords(bytes, size, malformed);
    int decoded = 0;
    if (!treatOvpEvtStream(data, whole, &decoded))
        *malformed = true;
    return decoded;
}
