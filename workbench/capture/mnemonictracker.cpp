#include "mnemonictracker.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <memory>

#include "controlbytes.h"

namespace {

// Data of a variable response: after control, PDU type and length; the
// status byte, when the variable carries one, and the FCS are left out.
const int kVariableDataStart = 3;
// Data of a message response: after control, destination and source.
const int kMessageDataStart = 7;

// The message responses that carry data: the requests' responses (RP_RQ1,
// RP_RQ2) are decoded like messages elsewhere but hold identifiers here.
bool isMessageResponse(quint8 control)
{
    return control == 0x04 || control == 0x14 || control == 0x94;
}

QByteArray slice(const CapturedFrame& frame, int start, int length)
{
    if (length <= 0 || start + length > frame.size)
        return QByteArray();
    return QByteArray::fromRawData(reinterpret_cast<const char*>(frame.bytes + start), length);
}

} // namespace

MnemonicTracker::MnemonicTracker()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    m_clock = [timer] { return timer->elapsed(); };
}

void MnemonicTracker::setClock(Clock clock)
{
    if (clock)
        m_clock = std::move(clock);
}

void MnemonicTracker::clear()
{
    m_slots.clear();
    m_byVariable.clear();
    m_byMessage.clear();
    m_changed.clear();
    m_newSeries.clear();
    m_times.clear();
    m_series.clear();
    m_seriesSlot.clear();
    m_sampleTotal = 0;
    ++m_generation;
    restartSampleTimer();
}

void MnemonicTracker::addVariableMnemonic(quint16 id, const QPersistentModelIndex& index, const MnemoField& field)
{
    m_byVariable[id].push_back(count());
    addSlot(index, field);
}

void MnemonicTracker::addMessageMnemonic(quint64 key, const QPersistentModelIndex& index, const MnemoField& field)
{
    m_byMessage[key].push_back(count());
    addSlot(index, field);
}

void MnemonicTracker::addSlot(const QPersistentModelIndex& index, const MnemoField& field)
{
    Slot slot;
    slot.index = index;
    slot.field = field;
    m_slots.push_back(slot);
}

int MnemonicTracker::slotOf(const QModelIndex& index) const
{
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].index == index)
            return int(i);
    return -1;
}

int MnemonicTracker::changedSlotOf(const QModelIndex& index) const
{
    for (int slot : m_changed)
        if (m_slots[size_t(slot)].index == index)
            return slot;
    return -1;
}

void MnemonicTracker::beginFrame()
{
    for (int slot : m_changed)
        m_slots[size_t(slot)].changedInFrame = false;
    m_changed.clear();
}

const std::vector<int>* MnemonicTracker::mnemonicsOf(const CapturedFrame& frame, const CaptureState& s,
                                                      QByteArray* data) const
{
    if (ControlBytes::entry(s.previousControl).kind == ControlBytes::VariableResponse) {
        const auto found = m_byVariable.find(s.currentId);
        if (found == m_byVariable.end())
            return nullptr;
        const IdentifierRecord& record = s.identifiers[s.currentId];
        const bool statusByte = (record.has & IdentifierRecord::HasStatusByteId) && record.statusByteId;
        *data = slice(frame, kVariableDataStart, frame.size - (statusByte ? 6 : 5));
        return &found->second;
    }
    quint64 key = 0;
    if (frame.size > 6)
        for (int i = 1; i <= 6; ++i)
            key = key << 8 | frame.bytes[i];
    const auto found = m_byMessage.find(key);
    if (found == m_byMessage.end())
        return nullptr;
    *data = slice(frame, kMessageDataStart, frame.size - 9);
    return &found->second;
}

// Records a change when the value's text differs from the last one. The text
// is a function of the raw value, so an unchanged raw value is skipped
// without making its text: most responses repeat their values.
bool MnemonicTracker::decodeInto(Slot& slot, const QByteArray& data)
{
    const MnemoValue value = MnemoCodec::decode(slot.field, data);
    if (!value.ok || value.type == MnemoType::Unknown)
        return false;
    if (slot.hasText && value.bits == slot.lastBits && value.bytes == slot.lastBytes)
        return false;
    slot.lastBits = value.bits;
    slot.lastBytes = value.bytes;
    slot.hasText = true;
    const QString text = MnemoCodec::text(value);
    if (text == slot.text)
        return false;
    slot.text = text;
    ++slot.changes;
    slot.newBits = value.bits;
    return true;
}

void MnemonicTracker::treatMnemos(bool changed, const CapturedFrame& frame, const CaptureState& s)
{
    if (isEmpty())
        return;
    if (ControlBytes::entry(s.previousControl).kind != ControlBytes::VariableResponse
        && !isMessageResponse(s.previousControl))
        return;
    if (!s.frameErrorFlags.any() && changed) {
        QByteArray data;
        const std::vector<int>* list = mnemonicsOf(frame, s, &data);
        if (!list)
            return;
        for (int index : *list) {
            Slot& slot = m_slots[size_t(index)];
            if (decodeInto(slot, data)) {
                slot.changedInFrame = true;
                m_changed.push_back(index);
            }
        }
        if (!m_changed.empty())
            takeSample(qint64(s.frameTimeUs / 1000));
    }
    if (m_clock() - m_sampleMarkMs > kSamplePeriodMs) {
        takeSample(qint64(s.frameTimeUs / 1000));
        restartSampleTimer();
    }
}

quint64 MnemonicTracker::Series::at(quint64 sample) const
{
    if (sample < start || ring.empty())
        return first;
    return ring[size_t((sample - start) % quint64(kMaxSamples))];
}

void MnemonicTracker::Series::append(quint64 sample, quint64 value)
{
    const quint64 offset = sample - start;
    if (ring.size() < size_t(kMaxSamples))
        ring.push_back(value);
    else
        ring[size_t(offset % quint64(kMaxSamples))] = value;
}

// One sample time more: every series takes the value of this frame's change,
// or repeats its last value. A series made by this change holds its first
// value at every earlier sample time too, so that all series stay as long as
// the sample times and the charts share their time axis; it keeps that value
// once, not once per earlier sample.
void MnemonicTracker::takeSample(qint64 ms)
{
    const int at = position(m_sampleTotal);
    if (m_times.size() < size_t(kMaxSamples))
        m_times.push_back(ms);
    else
        m_times[size_t(at)] = ms;
    for (size_t i = 0; i < m_series.size(); ++i) {
        Series& series = m_series[i];
        const Slot& slot = m_slots[size_t(m_seriesSlot[i])];
        series.append(m_sampleTotal, slot.changedInFrame ? slot.newBits : series.at(m_sampleTotal - 1));
    }
    for (int index : m_changed) {
        Slot& slot = m_slots[size_t(index)];
        if (slot.series >= 0 || !charted(slot.field.type))
            continue;
        slot.series = int(m_series.size());
        Series series;
        series.start = m_sampleTotal;
        series.first = slot.newBits;
        series.append(m_sampleTotal, slot.newBits);
        m_series.push_back(std::move(series));
        m_seriesSlot.push_back(index);
    }
    ++m_sampleTotal;
    ++m_generation;
}

int MnemonicTracker::sampleCount() const
{
    return int(m_times.size());
}

qint64 MnemonicTracker::sampleTimeMs(int i) const
{
    const quint64 first = m_sampleTotal - quint64(m_times.size());
    return m_times[size_t(position(first + quint64(i)))];
}

QString MnemonicTracker::timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString MnemonicTracker::sampleTimeText(int i) const
{
    return timeText(sampleTimeMs(i));
}

QVariant MnemonicTracker::sampleValue(int slot, int i) const
{
    const Slot& s = m_slots[size_t(slot)];
    if (s.series < 0)
        return QVariant();
    const quint64 first = m_sampleTotal - quint64(m_times.size());
    MnemoValue value;
    value.type = s.field.type;
    value.ok = true;
    value.bits = m_series[size_t(s.series)].at(first + quint64(i));
    return MnemoCodec::variant(value);
}

QList<QVariant> MnemonicTracker::series(int slot) const
{
    QList<QVariant> values;
    if (!hasSeries(slot))
        return values;
    const int n = sampleCount();
    values.reserve(n);
    for (int i = 0; i < n; ++i)
        values.append(sampleValue(slot, i));
    return values;
}

quint64 MnemonicTracker::heldValues() const
{
    quint64 held = 0;
    for (const Series& series : m_series)
        held += series.ring.size();
    return held;
}
