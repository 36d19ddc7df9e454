// Cutting watcher blocks into frames: card event records carrying TLV frame
// records, and watcher packets carrying one frame a record. Frames are read
// in place, one after another, into one reused set of fields.
#include "captureanalyzer.h"

#include <cstring>

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>

#include "FipAnalyze.h"

Q_LOGGING_CATEGORY(captureLog, "quendrix.capture")

namespace {

const quint8 CLA_WITH_CRC = 0x41;
const quint16 SW_CAPTURE = 0xA000;
const int EVENT_HEADER = 7;
const int PACKET_HEADER = 16;
const int PACKET_RECORD_HEADER = 3;
const int PACKET_FRAME_HEADER = 30;
const quint8 TAG_FRAME = 0xC0;

quint64 readBig(const quint8* p, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// The first "yyyy-MM-dd hh:mm:ss.zzz" of a capture.
QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString frameTypeName(int type)
{
    if (type == 1)
        return QStringLiteral("FIP");
    if (type == 2)
        return QStringLiteral("WorldFIP");
    return QCoreApplication::translate("CaptureAnalyzer", "Unknown");
}

// Bit time in nanoseconds (0 for an unknown speed), so that tick counts of
// watcher packets come out of integer arithmetic.
quint64 bitTimeNs(quint8 speed)
{
    static const quint64 ns[4] = {32000, 1000, 400, 200};
    return speed < 4 ? ns[speed] : 0;
}

// Microseconds of `ticks` tenths of a bit time, rounded to the nearest: whole
// thousands of ticks are exact multiples of the tick's nanoseconds, so the sum
// stays exact however long the capture runs (0 for an unknown speed).
quint64 ticksToUs(quint64 ticks, quint8 speed)
{
    const quint64 tickNs = bitTimeNs(speed) / 10;
    return ticks / 1000 * tickNs + ((ticks % 1000) * tickNs + 500) / 1000;
}

} // namespace

void CaptureAnalyzer::treatOrvigilFlowIProtEvt(const char* data, int size)
{
    m_blockNowMs = m_clock();
    const quint8* bytes = reinterpret_cast<const quint8*>(data);
    CaptureState& s = m_state;
    int pos = 0;
    while (pos < size) {
        const quint8* record = bytes + pos;
        const int left = size - pos;
        int recordSize = EVENT_HEADER;
        int length = 0;
        if (left >= EVENT_HEADER) {
            length = int(readBig(record + 5, 2));
            recordSize += length + (record[0] == CLA_WITH_CRC ? 2 : 0);
        }
        if (recordSize > left) {
            // Cut by the end of its block: the watcher source never sends
            // such a record, so it and the rest are lost bytes.
            ++s.overflowErrorCount;
            ++m_malformedRecords;
            return;
        }
        const quint8 cp = record[2];
        const quint16 sw = quint16(readBig(record + 3, 2));
        if (s.firstBlockPending) {
            s.captureSpeed = m_sourceSpeed ? m_sourceSpeed() : quint8(255);
            bool known = false;
            s.captureSpeedText = FipCalculator::getSpeedStr(&known, s.captureSpeed);
            if (!known)
                s.captureSpeedText = QStringLiteral("Unknown");
            s.usPerTick = FipCalculator::getTBit(s.captureSpeed) / 10;
            m_hooks->speedKnown(s.captureSpeed);
            const char header[2] = {1, char(s.captureSpeed)};
            backup(header, 2);
            s.firstBlockPending = false;
        } else if (s.trafficFlowing) {
            const bool gap = s.lastSequenceNumber == 255 ? cp != 0 : cp != s.lastSequenceNumber + 1;
            if (gap)
                ++s.overflowErrorCount;
        }
        if (sw == SW_CAPTURE) {
            s.lastSequenceNumber = cp;
            treatTlvFipStream(data + pos + EVENT_HEADER, length);
        } else {
            qCDebug(captureLog, "[FERROSCOPE] IPROTOCOL EVENT FRAME - ERROR SW: 0x%04x", sw);
        }
        pos += recordSize;
    }
}

int CaptureAnalyzer::treatTlvFipStream(const char* data, int size)
{
    const quint8* bytes = reinterpret_cast<const quint8*>(data);
    int pos = 0;
    while (pos < size && !m_hooks->backupFull()) {
        const quint8 tag = bytes[pos];
        const int header = (tag & 0x80) ? 3 : 2;
        if (size - pos < header) {
            ++m_malformedRecords;
            return pos;
        }
        const int length = int(readBig(bytes + pos + 1, header - 1));
        const int valueStart = pos + header;
        const int value = qMin(length, size - valueStart);
        const int whole = pos;
        pos = valueStart + value;
        if (tag != TAG_FRAME) {
            // Only frame nodes are frames; anything else is stepped over whole.
            ++m_malformedRecords;
            if (value < length)
                return whole;
            backup(data + whole, pos - whole);
            continue;
        }
        // The record goes to the raw backup before its frame is counted: a
        // record the backup's limit leaves out is not decoded either.
        if (value < length)
            backupCutFrameNode(data + whole, pos - whole);
        else
            backup(data + whole, pos - whole);
        if (m_hooks->backupFull())
            return whole;
        readFrameNode(bytes + valueStart, value);
        frameArrived();
        treatFipFrame(m_node.frame);
        if (value < length) {
            ++m_malformedRecords; // a node cut by the end of the data ends there
            return whole;
        }
    }
    return pos;
}

// The raw backup holds the frame records as they arrived. A record cut by the
// end of its card event record would, read back as one stream, swallow the
// records that follow it: the backup keeps instead what the decoder read, a
// cut frame node with the length of the bytes it has (nothing of a cut
// header or other node is kept). Read back, the backup then gives the same
// frames.
void CaptureAnalyzer::backupCutFrameNode(const char* node, int size)
{
    const int value = size - 3; // below the announced length, so below 0x10000
    // One record in one write: a backup that keeps to whole records under a
    // size limit sees where it ends.
    QByteArray record(size, Qt::Uninitialized);
    record[0] = char(TAG_FRAME);
    record[1] = char(value >> 8);
    record[2] = char(value & 0xFF);
    std::memcpy(record.data() + 3, node + 3, size_t(value));
    backup(record.constData(), size);
}

void CaptureAnalyzer::readFrameNode(const quint8* value, int length)
{
    m_node = NodeFields();
    int pos = 0;
    while (pos < length) {
        const quint8 tag = value[pos];
        const int header = (tag & 0x80) ? 3 : 2;
        if (length - pos < header) {
            ++m_malformedRecords;
            return;
        }
        const int size = int(readBig(value + pos + 1, header - 1));
        const int start = pos + header;
        if (size > length - start) {
            // A child that overruns its node ends the node.
            ++m_malformedRecords;
            return;
        }
        pos = start + size;
        // An unknown tag, or a node inside the frame node, is stepped over
        // by its length: never read as records, never recursed into.
        if (tag == TAG_FRAME || !FipAnalyze::isValidTlvTag(tag)) {
            ++m_malformedRecords;
            continue;
        }
        if (!FipAnalyze::isValidTlvSize(tag, size))
            continue;
        const quint8* v = value + start;
        switch (tag) {
        case 0x20: m_node.frame.status = quint16(readBig(v, 2)); break;
        case 0x21: m_node.type = v[0]; break;
        case 0x30: m_node.aboveIfc = quint32(readBig(v, 4)); break;
        case 0x31: m_node.fc = quint16(readBig(v, 2)); break;
        case 0x32: m_node.frame.glc = quint16(readBig(v, 2)); break;
        case 0x33: m_node.frame.jitter = v[0]; break;
        case 0x90:
            m_node.frame.bytes = v;
            m_node.frame.size = size;
            break;
        default: break; // counter, frame number, date tick: not used here
        }
    }
}

void CaptureAnalyzer::frameArrived()
{
    CaptureState& s = m_state;
    const qint64 now = m_blockNowMs;
    const bool first = s.firstFramePending;
    if (first) {
        s.frameTypeText = frameTypeName(m_node.type);
        if (m_node.type == 1 || m_node.type == 2)
            s.isFipFrames = m_node.type == 1;
        s.firstFrameTimeMs = now;
        s.startTimeText = timeText(now);
        s.captureAnchorUs = quint64(now) * 1000;
        s.firstFramePending = false;
        s.trafficFlowing = true;
        s.paddingCheckPending = true;
    } else {
        if (!s.trafficFlowing) {
            if (now > s.interruptionTimeMs)
                s.interruptionUs += quint64(now - s.interruptionTimeMs) * 1000;
            s.trafficFlowing = true;
            s.paddingCheckPending = true;
        }
    }
    s.silenceTicks = m_node.aboveIfc;
    s.frameTicks = m_node.fc;
    s.elapsedTicks += s.silenceTicks;
    s.frameTimeUs = s.captureAnchorUs + s.interruptionUs + ticksToUs(s.elapsedTicks, s.captureSpeed);
    // The frame's own clock (the bus time from the anchor), not the time its
    // block arrived: the end of the capture is read on the start's clock.
    s.lastFrameTimeMs = qint64(s.frameTimeUs / 1000);
    s.elapsedTicks += s.frameTicks;
    // Relative dates count from the first frame's own time (the silence
    // before it included), as they do when its trace is opened again.
    if (first)
        m_hooks->anchorKnown(s.frameTimeUs);
}

void CaptureAnalyzer::treatOrvigilFlowOvp(const char* data, int size)
{
    m_blockNowMs = m_clock();
    // A block may hold several packets, one after another.
    int pos = 0;
    while (size - pos >= PACKET_HEADER) {
        int used = 0;
        if (!readPacket(data + pos, size - pos, &used))
            return;
        pos += used;
    }
    if (pos > 0 && pos < size)
        ++m_malformedRecords; // bytes after the last packet
}

bool CaptureAnalyzer::readPacket(const char* data, int size, int* used)
{
    CaptureState& s = m_state;
    const quint8* bytes = reinterpret_cast<const quint8*>(data);
    const quint64 counter = readBig(bytes + 4, 8);
    const quint64 count = readBig(bytes + 12, 4);
    if (s.firstBlockPending) {
        const char header = 2;
        backup(&header, 1);
        s.firstBlockPending = false;
    } else if (s.trafficFlowing && counter != s.lastSequenceNumber + 1) {
        ++s.overflowErrorCount;
    }
    s.lastSequenceNumber = counter;

    // The packet ends after the last of its records that lies in the block.
    // A record too short to advance, or one cut by the block, leaves the
    // next packet's start unknown: the rest of the block is dropped.
    int end = PACKET_HEADER;
    quint64 walked = 0;
    bool whole = true;
    while (walked < count) {
        if (size - end < PACKET_RECORD_HEADER) {
            whole = false;
            break;
        }
        const int length = int(readBig(bytes + end + 1, 2));
        if (length < PACKET_RECORD_HEADER || length > size - end) {
            whole = false;
            break;
        }
        end += length;
        ++walked;
    }
    if (!whole && end < size)
        ++m_malformedRecords;
    const bool decodedWhole = treatOvpEvtStream(data + PACKET_HEADER, end - PACKET_HEADER);
    *used = end;
    return whole && decodedWhole;
}

bool CaptureAnalyzer::treatOvpEvtStream(const char* data, int size, int* decoded)
{
    const quint8* bytes = reinterpret_cast<const quint8*>(data);
    int pos = 0;
    bool read = true;
    while (size - pos >= PACKET_RECORD_HEADER && !m_hooks->backupFull()) {
        const quint8* record = bytes + pos;
        const int length = int(readBig(record + 1, 2));
        if (length < PACKET_RECORD_HEADER || length > size - pos) {
            ++m_malformedRecords;
            read = false;
            break;
        }
        const bool frameRecord = record[0] == TAG_FRAME;
        if (frameRecord && length < PACKET_FRAME_HEADER) {
            // A frame record shorter than its header ends its block.
            ++m_malformedRecords;
            read = false;
            break;
        }
        // The raw backup keeps the records decoded, each before its frame is
        // counted: read back, a record that ended the decoding here would be
        // met with the records after it, which this capture never decoded,
        // and a record the backup's limit leaves out is not decoded either.
        backup(data + pos, length);
        if (frameRecord && !m_hooks->backupFull())
            packetFrame(record, length);
        pos += length; // statistics records and unknown ones are skipped
    }
    if (decoded)
        *decoded = read ? size : pos;
    return read;
}

void CaptureAnalyzer::packetFrame(const quint8* record, int length)
{
    CaptureState& s = m_state;
    CapturedFrame frame;
    frame.status = quint16(readBig(record + 3, 2));
    const quint64 stampUs = readBig(record + 13, 8);
    const quint64 fc = readBig(record + 21, 3);
    const quint64 silence = readBig(record + 24, 3);
    frame.glc = quint16(readBig(record + 27, 2));
    const qint64 stampMs = qint64(stampUs / 1000);
    if (s.firstFramePending) {
        s.firstFrameTimeMs = stampMs;
        s.startTimeText = timeText(stampMs);
        s.trafficFlowing = true;
        s.paddingCheckPending = true;
        const int type = (frame.status >> 11) & 0x03;
        s.frameTypeText = frameTypeName(type);
        if (type == 1 || type == 2)
            s.isFipFrames = type == 1;
        const int speedBits = frame.status >> 13;
        s.captureSpeed = (speedBits >= 1 && speedBits <= 4) ? quint8(speedBits - 1) : quint8(255);
        m_hooks->speedKnown(s.captureSpeed);
        s.usPerTick = FipCalculator::getTBit(s.captureSpeed) / 10;
        s.captureSpeedText = FipCalculator::getSpeedStr(nullptr, s.captureSpeed);
        m_hooks->anchorKnown(stampUs);
        s.firstFramePending = false;
    } else if (!s.trafficFlowing) {
        s.paddingCheckPending = true;
        s.trafficFlowing = true;
    }
    s.lastFrameTimeMs = stampMs;
    s.frameTimeUs = stampUs;
    const quint64 bitNs = bitTimeNs(s.captureSpeed);
    // Tenths of a microsecond over the bit time in µs: tenths of a bit time.
    s.frameTicks = bitNs ? fc * 1000 / bitNs : 0;
    s.silenceTicks = bitNs ? silence * 1000 / bitNs : 0;
    frame.jitter = FipCalculator::jitterHalfPercentTbitTo1FiftiethTbit(s.captureSpeed, record[29]);
    frame.bytes = record + PACKET_FRAME_HEADER;
    frame.size = length - PACKET_FRAME_HEADER;
    treatFipFrame(frame);
}
