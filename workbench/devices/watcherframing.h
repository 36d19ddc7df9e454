// The watcher stream formats, and the cutting of a byte stream into whole
// card event records (flow type 1) or watcher packets (flow type 2).
//
// Card event record, 16-bit fields big-endian:
//   CLA (0x40, or 0x41 when a CRC ends it) ID CP SW(2) LEN(2) DATA[LEN] [CRC(2)]
// Watcher packet, fields big-endian:
//   "OV" (2) unread (2) counter (8) record count (4), then the records, each a
//   tag byte and the length of the whole record (2) before its content.
//
// Nothing here keeps a byte it was not asked to: every step looks at the front
// of the bytes it is given and says how many of them it used.
#ifndef QUENDRIX_WATCHERFRAMING_H
#define QUENDRIX_WATCHERFRAMING_H

#include <QByteArray>
#include <QtGlobal>

namespace WatcherFraming {

enum FlowType { FlowUnknown = 0, FlowEventRecords = 1, FlowWatcherPackets = 2 };

const int EVENT_HEADER_SIZE = 7;
const int PACKET_HEADER_SIZE = 16;
// A watcher packet comes in one datagram: nothing longer is one.
const int MAX_PACKET_SIZE = 65536;
const int MIN_RECORD_SIZE = 3;
const int MIN_FRAME_RECORD_SIZE = 30;
const quint8 TAG_FRAME_RECORD = 0xC0;
const quint8 TAG_STATISTICS_RECORD = 0xC1;
// A speed text longer than this is not one.
const int MAX_SPEED_DIGITS = 8;
const int SPEED_UNKNOWN = 255;

// Flow type of the bytes that begin a stream: 0 for 2 bytes or fewer.
int whatFlowType(const char* data, int size);

// What lies at the front of the bytes.
struct Unit {
    enum Kind {
        Partial, // a unit that has not all arrived
        Whole,   // a whole unit of `size` bytes
        Bad,     // not the start of a unit: `size` bytes to skip to the next candidate
    };
    Kind kind = Partial;
    int size = 0;
    bool frames = false; // a watcher packet holding a captured-frame record
};

// A card event record: Bad when the first byte is not a CLA of one.
Unit eventRecordAt(const char* data, int size);
// A watcher packet: Bad when the magic is missing, a record is shorter than
// its minimum, or the packet would pass MAX_PACKET_SIZE.
Unit watcherPacketAt(const char* data, int size);

quint8 eventCounter(const char* record);
quint64 packetCounter(const char* packet);

// The speed text that may lead a watcher server's TCP flow: every leading
// ASCII digit. `consumed` is 0 while the text may still go on.
struct SpeedText {
    int consumed = 0;
    int speed = SPEED_UNKNOWN; // 0 to 3, or SPEED_UNKNOWN
};
SpeedText speedTextAt(const char* data, int size);

} // namespace WatcherFraming

#endif
