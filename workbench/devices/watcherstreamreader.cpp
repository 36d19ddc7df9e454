/*
 * Cuts incoming bytes into whole event records or watcher packets and gathers them in a block that
 * takeBlock() hands out. Unfinished bytes wait in m_pending from m_offset on. The flow type is
 * decided from the first bytes, then frameAll() calls frameOne() until a unit is only partly
 * there. On a TCP stream, server notices, and a leading speed text when the type is unknown, are
 * taken off first. feedDatagram() drops whatever a datagram leaves unfinished.
 */
#include "watcherstreamreader.h"

#include "orvigillog.h"

using namespace WatcherFraming;

WatcherStreamReader::WatcherStreamReader(Source source)
    : m_source(source)
{
}

bool WatcherStreamReader::feed(const QByteArray& bytes)
{
    if (m_offset == m_pending.size()) {
        m_pending = bytes; // shares the buffer: no copy when nothing was left over
        m_offset = 0;
    } else {
        // Only the unfinished record moves to the front.
        m_pending.remove(0, m_offset);
        m_offset = 0;
        m_pending.append(bytes);
    }
    if (m_flowType == FlowUnknown && !decideFlowType())
        return false;
    return frameAll();
}

bool WatcherStreamReader::feedDatagram(const QByteArray& datagram)
{
    const bool traffic = feed(datagram);
    dropPending("[OVC] Incomplete datagram dropped: ");
    return traffic;
}

QByteArray WatcherStreamReader::takeBlock()
{
    QByteArray block;
    block.swap(m_block);
    return block;
}

// False while the type cannot be decided yet. A datagram that begins nothing
// known is dropped and the next one decides: each datagram stands alone.
bool WatcherStreamReader::decideFlowType()
{
    const char* data = m_pending.constData() + m_offset;
    const int size = pendingSize();
    // Three bytes are needed, since whatFlowType answers unknown for any shorter front.
    if (size < 3)
        return false;
    m_flowType = whatFlowType(data, size);
    if (m_flowType != FlowUnknown)
        return true;
    if (m_source == Datagrams) {
        dropPending("[OVC] Datagram of unknown flow type dropped: ");
        return false;
    }
    bool notice = false;
    // A notice still arriving, or one just taken, ends this pass. m_flowType stays unknown, so the
    // next feed decides again.
    if (!takeNotice(notice) || notice)
        return false;
    const SpeedText text = speedTextAt(data, size);
    if (text.consumed == 0)
        return false;
    m_offset += text.consumed;
    m_speedText = text.speed;
    // The bytes after a speed text are taken as event records without a check of their first byte.
    m_flowType = FlowEventRecords;
    return true;
}

bool WatcherStreamReader::takeNotice(bool& taken)
{
    taken = false;
    // Only a TCP stream carries notices; any other source reports none taken and goes on.
    if (m_source != TcpStream)
        return true;
    const ServerNotice::Found found = ServerNotice::at(m_pending.constData() + m_offset, pendingSize());
    if (found.waiting)
        return false;
    if (found.consumed > 0) {
        m_notice = found.reason;
        m_offset += found.consumed;
        taken = true;
    }
    return true;
}

bool WatcherStreamReader::frameAll()
{
    bool traffic = false;
    while (m_offset < m_pending.size()) {
        bool notice = false;
        // Notices are looked for only between event records. After a notice is taken, the loop
        // looks again at the new front.
        if (m_flowType == FlowEventRecords && !takeNotice(notice))
            break;
        if (notice)
            continue;
        const Step step = frameOne(m_flowType, m_pending.constData() + m_offset, pendingSize(), m_block, m_sequence);
        traffic = traffic || step.traffic;
        if (step.waiting)
            break;
        if (step.skipped)
            m_skipped += quint64(step.consumed);
        m_offset += step.consumed;
    }
    return traffic;
}

WatcherStreamReader::Step WatcherStreamReader::frameOne(int flowType, const char* data, int size, QByteArray& block,
                                                        WatcherSequence& sequence)
{
    Step step;
    const bool records = flowType == FlowEventRecords;
    const Unit unit = records ? eventRecordAt(data, size) : watcherPacketAt(data, size);
    // Event records count as traffic once a whole header has arrived and the front is not bad.
    // Packets count only when they hold a frame record.
    step.traffic = records ? (unit.kind != Unit::Bad && size >= EVENT_HEADER_SIZE) : unit.frames;
    switch (unit.kind) {
    case Unit::Partial:
        step.waiting = true;
        break;
    case Unit::Bad:
        qCDebug(lcOrvigil).nospace() << "[OVC] Stream out of step: " << unit.size << " bytes skipped";
        step.consumed = unit.size;
        step.skipped = true;
        break;
    case Unit::Whole:
        if (records)
            sequence.checkEventCounter(eventCounter(data), " / eventCp: ");
        else
            sequence.checkPacketCounter(packetCounter(data));
        block.append(data, unit.size);
        step.consumed = unit.size;
        break;
    }
    return step;
}

void WatcherStreamReader::dropPending(const char* why)
{
    const int left = pendingSize();
    if (left > 0 && why) {
        qCDebug(lcOrvigil).noquote().nospace() << why << left << " bytes";
        // Dropped bytes count as skipped, like the bytes skipped to regain step.
        m_skipped += quint64(left);
    }
    m_pending.clear();
    m_offset = 0;
}
