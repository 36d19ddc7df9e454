#include "watcherframing.h"

namespace WatcherFraming {

namespace {

quint8 byteAt(const char* data, int offset)
{
    return static_cast<quint8>(data[offset]);
}

quint32 be16(const char* data, int offset)
{
    return quint32(byteAt(data, offset)) << 8 | byteAt(data, offset + 1);
}

quint32 be32(const char* data, int offset)
{
    return be16(data, offset) << 16 | be16(data, offset + 2);
}

bool isEventCla(quint8 byte)
{
    return byte == 0x40 || byte == 0x41;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

Unit bad(int skip)
{
    Unit unit;
    unit.kind = Unit::Bad;
    unit.size = skip;
    return unit;
}

// Bytes to skip so that the stream starts at the next possible CLA.
int skipToEventCla(const char* data, int size)
{
    int at = 1;
    while (at < size && !isEventCla(byteAt(data, at)))
        ++at;
    return at;
}

// Bytes to skip so that the stream starts at the next "OV" (or at a last "O",
// which the next bytes may complete).
int skipToMagic(const char* data, int size)
{
    for (int at = 1; at < size; ++at) {
        if (data[at] == 'O' && (at + 1 == size || data[at + 1] == 'V'))
            return at;
    }
    return size;
}

} // namespace

int whatFlowType(const char* data, int size)
{
    if (size <= 2)
        return FlowUnknown;
    if (data[0] == 'O' && data[1] == 'V')
        return FlowWatcherPackets;
    if (isEventCla(byteAt(data, 0)))
        return FlowEventRecords;
    return FlowUnknown;
}

Unit eventRecordAt(const char* data, int size)
{
    Unit unit;
    if (size < 1)
        return unit;
    if (!isEventCla(byteAt(data, 0)))
        return bad(skipToEventCla(data, size));
    if (size < EVENT_HEADER_SIZE)
        return unit;
    const int whole = EVENT_HEADER_SIZE + int(be16(data, 5)) + (byteAt(data, 0) == 0x41 ? 2 : 0);
    if (size >= whole) {
        unit.kind = Unit::Whole;
        unit.size = whole;
    }
    return unit;
}

// The walk reads only record headers that have arrived; a packet whose
// headers promise more than MAX_PACKET_SIZE, or a record too short to be one
// (a length under 3 would never move the walk on), is refused at once.
Unit watcherPacketAt(const char* data, int size)
{
    Unit unit;
    if (size >= 1 && data[0] != 'O')
        return bad(skipToMagic(data, size));
    if (size >= 2 && data[1] != 'V')
        return bad(skipToMagic(data, size));
    if (size < PACKET_HEADER_SIZE)
        return unit;
    const quint32 count = be32(data, 12);
    if (count > quint32((MAX_PACKET_SIZE - PACKET_HEADER_SIZE) / MIN_RECORD_SIZE))
        return bad(skipToMagic(data, size));
    int offset = PACKET_HEADER_SIZE;
    for (quint32 i = 0; i < count; ++i) {
        if (offset + MIN_RECORD_SIZE > size)
            return unit;
        const quint8 tag = byteAt(data, offset);
        const int length = int(be16(data, offset + 1));
        if (length < MIN_RECORD_SIZE || (tag == TAG_FRAME_RECORD && length < MIN_FRAME_RECORD_SIZE) ||
            offset + length > MAX_PACKET_SIZE)
            return bad(skipToMagic(data, size));
        unit.frames = unit.frames || tag == TAG_FRAME_RECORD;
        offset += length;
    }
    if (offset <= size) {
        unit.kind = Unit::Whole;
        unit.size = offset;
    }
    return unit;
}

quint8 eventCounter(const char* record)
{
    return byteAt(record, 2);
}

quint64 packetCounter(const char* packet)
{
    return quint64(be32(packet, 4)) << 32 | be32(packet, 8);
}

SpeedText speedTextAt(const char* data, int size)
{
    SpeedText text;
    if (size < 1)
        return text;
    if (!isDigit(data[0])) {
        text.consumed = 1; // one byte stands where the speed digit belongs
        return text;
    }
    int digits = 0;
    while (digits < size && digits < MAX_SPEED_DIGITS && isDigit(data[digits]))
        ++digits;
    if (digits == size && digits < MAX_SPEED_DIGITS)
        return text; // the text may go on in the next bytes
    text.consumed = digits;
    if (digits < MAX_SPEED_DIGITS) {
        // "255" (undetermined) or "7" name no speed.
        int value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 10 + (data[i] - '0');
        if (value <= 3)
            text.speed = value;
    }
    return text;
}

} // namespace WatcherFraming
