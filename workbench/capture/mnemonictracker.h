// Mnemonic tracking of a capture: every changed variable or message response
// that has Mnemonics is decoded into their values; per Mnemonic the tracker
// keeps the text of its last value, its number of changes and a series of
// sampled values that shares its sample times with every other series. The
// charts and the exports read the series; the mnemonic table and the label
// trace lines read the texts.
//
// The definitions (bits, type, byte order) are copied when the capture state
// is reset, so an edit of the design during a capture changes nothing here;
// each keeps a persistent index, which becomes invalid when its design row is
// removed.
//
// Memory is bounded whatever the capture's length and grows with what is
// sampled, not with the design: the sample times live in a ring of at most
// kMaxSamples entries (the oldest are dropped); a series is made at its
// Mnemonic's first change and holds only the samples taken since then (the
// earlier ones repeat its first value), up to kMaxSamples values of 8 bytes;
// the text and byte types, which are never charted nor exported, keep none.
#ifndef QUENDRIX_MNEMONICTRACKER_H
#define QUENDRIX_MNEMONICTRACKER_H

#include <functional>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QVariant>

#include "capturehooks.h"
#include "capturestate.h"
#include "mnemocodec.h"

class MnemonicTracker
{
public:
    typedef std::function<qint64()> Clock; // ms, monotonic enough for a period
    static constexpr int kMaxSamples = 32768;
    static constexpr qint64 kSamplePeriodMs = 1000;

    MnemonicTracker();
    void setClock(Clock clock);

    // Forgets the definitions, values and samples.
    void clear();
    // A Mnemonic of the variable produced under `id`, or of the message whose
    // address key (destination above source, 24 bits each) is `key`.
    void addVariableMnemonic(quint16 id, const QPersistentModelIndex& index, const MnemoField& field);
    void addMessageMnemonic(quint64 key, const QPersistentModelIndex& index, const MnemoField& field);
    bool isEmpty() const { return m_byVariable.empty() && m_byMessage.empty(); }
    void restartSampleTimer() { m_sampleMarkMs = m_clock(); }

    // The frame chain: forgets the previous frame's changes, then decodes a
    // frame without error (`changed` is the frame decoder's result).
    void beginFrame();
    void treatMnemos(bool changed, const CapturedFrame& frame, const CaptureState& s);

    // Per Mnemonic, by the slot it was added in (0, 1, ...).
    int count() const { return int(m_slots.size()); }
    int slotOf(const QModelIndex& index) const;
    const QPersistentModelIndex& index(int slot) const { return m_slots[size_t(slot)].index; }
    const MnemoField& field(int slot) const { return m_slots[size_t(slot)].field; }
    const QString& valueText(int slot) const { return m_slots[size_t(slot)].text; }
    bool hasText(int slot) const { return m_slots[size_t(slot)].hasText; }
    quint64 changeCount(int slot) const { return m_slots[size_t(slot)].changes; }
    // Changed in the frame being decoded (cleared by beginFrame).
    bool changedInFrame(int slot) const { return m_slots[size_t(slot)].changedInFrame; }
    // The slot of a Mnemonic that changed in the frame being decoded, -1 for
    // any other: looks only at this frame's few changes.
    int changedSlotOf(const QModelIndex& index) const;

    // The samples kept, oldest first.
    int sampleCount() const;
    // Counts every sample ever taken.
    quint64 sampleTotal() const { return m_sampleTotal; }
    // Moves whenever the series change, a reset included.
    quint64 generation() const { return m_generation; }
    bool samplesDropped() const { return m_sampleTotal > quint64(kMaxSamples); }
    qint64 sampleTimeMs(int i) const;
    // "hh:mm:ss.zzz", local time.
    QString sampleTimeText(int i) const;
    static QString timeText(qint64 ms);
    // Whether the Mnemonic has a series (it changed once, and is charted).
    bool hasSeries(int slot) const { return m_slots[size_t(slot)].series >= 0; }
    // Its value at sample i: bool, int, uint, qulonglong, qlonglong, float or
    // double, as the codec types it; invalid without a series.
    QVariant sampleValue(int slot, int i) const;
    QList<QVariant> series(int slot) const;
    // The values all series hold: 8 bytes each, at most kMaxSamples a series.
    quint64 heldValues() const;

private:
    struct Slot
    {
        QPersistentModelIndex index;
        MnemoField field;
        QString text;
        quint64 changes = 0;
        quint64 lastBits = 0;     // raw value behind `text`
        QByteArray lastBytes;
        quint64 newBits = 0;      // the value of this frame's change
        int series = -1;          // index into m_series
        bool hasText = false;
        bool changedInFrame = false;
    };

    void addSlot(const QPersistentModelIndex& index, const MnemoField& field);
    const std::vector<int>* mnemonicsOf(const CapturedFrame& frame, const CaptureState& s, QByteArray* data) const;
    bool decodeInto(Slot& slot, const QByteArray& data);
    // The values of one Mnemonic from the sample `start` on, a ring once it
    // holds kMaxSamples; every earlier sample holds `first`.
    struct Series
    {
        quint64 start = 0;
        quint64 first = 0;
        std::vector<quint64> ring;
        quint64 at(quint64 sample) const;
        void append(quint64 sample, quint64 value);
    };

    void takeSample(qint64 ms);
    static int position(quint64 sample) { return int(sample % quint64(kMaxSamples)); }
    static bool charted(MnemoType type) { return type != MnemoType::Ascii && type != MnemoType::Hexa; }

    Clock m_clock;
    qint64 m_sampleMarkMs = 0;
    std::vector<Slot> m_slots;
    std::unordered_map<quint16, std::vector<int>> m_byVariable;
    std::unordered_map<quint64, std::vector<int>> m_byMessage;
    std::vector<int> m_changed;       // slots changed in this frame
    std::vector<int> m_newSeries;     // slots whose series starts with this sample
    std::vector<qint64> m_times;      // ring of sample times, ms since the epoch
    std::vector<Series> m_series;     // raw values
    std::vector<int> m_seriesSlot;    // the slot of each series
    quint64 m_sampleTotal = 0;
    quint64 m_generation = 0;
};

#endif
