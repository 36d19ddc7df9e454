// The capture analysis state: clock, counters, sums, per-identifier and
// per-transaction tables and the overview texts that a capture, a raw-to-trace
// conversion and a stored trace opening all fill. The members keep the names
// the rest of the workbench knows them by; the main window reads and paints
// them, the analyzer writes them.
//
// Memory is bounded by the identifier space, never by the capture's length:
// the per-identifier table is one fixed array, and the transaction table has
// one record per (identifier, control byte) seen.
#ifndef QUENDRIX_CAPTURESTATE_H
#define QUENDRIX_CAPTURESTATE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// (identifier of the last identifier frame, control byte).
typedef QPair<quint16, quint8> TransactionKey;

// Transaction state bits, per transaction and per presence identifier.
enum TransactionStateBit : quint8 {
    TxIdSeen = 0x01,
    TxReplySeen = 0x02,
    TxReplyMissing = 0x04,
    TxEverSeen = 0x80,
};

// The errors of the frame being decoded, in the order of their description.
struct FrameErrorFlags
{
    bool overflow = false;
    bool noFed = false;
    bool fsd = false;
    bool glitches = false;
    bool dataSize = false;
    bool control = false;
    bool fcs = false;

    bool any() const { return overflow || noFed || fsd || glitches || dataSize || control || fcs; }
};

// What one identifier has shown. Each field only counts once its `has` bit is
// set: the entry of the per-identifier map it stands for exists.
struct IdentifierRecord
{
    enum Has : quint16 {
        HasLastResponseControl = 0x001,
        HasLastStatusByte = 0x002,
        HasStatusByteId = 0x004,
        HasPresenceState = 0x008,
        HasPresenceChangeTime = 0x010,
        HasAnswered = 0x020,
        HasIdDuration = 0x040,
    };
    quint64 idDuration = 0;       // ticks
    qint64 presenceChangeMs = 0;  // local clock, ms since the epoch
    quint16 has = 0;
    quint8 lastResponseControl = 0;
    quint8 lastStatusByte = 0;
    quint8 presenceState = 0;
    bool statusByteId = false; // its produced variable carries a status byte
    bool answered = false;
    bool touched = false; // listed in CaptureState::touchedIdentifiers
};

// One transaction: the fourteen per-transaction maps of the capture as one
// record, each value present once its `has` bit is set.
struct TransactionRecord
{
    enum Has : quint16 {
        HasFrameCount = 0x0001,
        HasNoReplyCount = 0x0002,
        HasNoAckCount = 0x0004,
        HasNoRefreshCount = 0x0008,
        HasNoRefreshTime = 0x0010,
        HasValueChangeCount = 0x0020,
        HasDataLength = 0x0040,
        HasDuration = 0x0080,
        HasGlcSum = 0x0100,
        HasShownGlitchSum = 0x0200,
        HasMaxJitter = 0x0400,
        HasState = 0x0800,
        HasLastData = 0x1000,
        HasRefreshState = 0x2000,
    };
    // Refresh texts of a variable response ("-", "false", "true").
    enum Refresh : quint8 { RefreshNone = 0, RefreshDash, RefreshFalse, RefreshTrue };

    quint64 frameCount = 0;
    quint64 noReplyCount = 0;
    quint64 noAckCount = 0;
    quint64 noRefreshCount = 0;
    quint64 noRefreshTime = 0; // µs since the epoch
    quint64 valueChangeCount = 0;
    quint64 dataLength = 0;
    quint64 duration = 0; // ticks
    quint64 glcSum = 0;
    quint64 shownGlitchSum = 0;
    // The last data bytes; shown as text ("%02x " a byte) only on demand.
    std::vector<quint8> lastData;
    quint16 has = 0;
    quint8 maxJitter = 0;
    quint8 state = 0;
    quint8 refreshState = RefreshNone;
};

struct CaptureState
{
    static const int kFrameTypeCount = 20;
    static const int kIdentifierCount = 65536;

    CaptureState();

    // Flags.
    bool trafficFlowing = false;
    bool firstFramePending = true;
    bool firstBlockPending = true;
    bool paddingCheckPending = false;
    bool paddingAutoSearchActive = false;
    bool idFrameSeen = false;
    bool frameSeen = false;
    bool isFipFrames = true;
    bool macrocycleConsistent = true;
    bool donutSliceWarningShown = false;
    bool donutSummaryDrawn = false;

    // Speed and clock.
    quint8 captureSpeed = 255;
    float usPerTick = 0;
    quint64 captureAnchorUs = 0;
    quint64 interruptionUs = 0;
    quint64 elapsedTicks = 0;
    quint64 frameTimeUs = 0;
    quint64 frameTicks = 0;
    quint64 silenceTicks = 0;
    quint64 previousFrameTicks = 0;
    // Times of the first and latest frame and of the current interruption,
    // ms since the epoch (QDateTime only where shown).
    qint64 firstFrameTimeMs = 0;
    qint64 lastFrameTimeMs = 0;
    qint64 interruptionTimeMs = 0;
    int durationHours = 0;
    int durationMinutes = 0;
    int durationSeconds = 0;

    // Frame decoding scratch.
    quint64 frameCount = 0;
    quint8 previousControl = 0;
    quint16 currentId = 0;
    quint16 paddingId = 0;
    quint16 readFcs = 0;
    quint16 calculatedFcs = 0;
    FrameErrorFlags frameErrorFlags;

    // Counters, zeroed together by CaptureAnalyzer::razStatisticalAnalysis.
    quint64 overflowErrorCount = 0;
    quint64 noFedErrorCount = 0;
    quint64 fsdErrorCount = 0;
    quint64 glitchErrorCount = 0;
    quint64 controlErrorCount = 0;
    quint64 sizeErrorCount = 0;
    quint64 fcsErrorCount = 0;
    quint64 trafficInterruptionCount = 0;
    quint64 errorTotal = 0;
    // In the order of the statistics keys: 0x03 0x05 0x29 0x09 0x02 0x06 0x2A
    // 0x0A 0x2E 0x0E 0x14 0x94 0x04 0x30 0xB0 0x10 0x90 0x28 0x08 0x40.
    quint64 frameTypeCounters[kFrameTypeCount] = {};
    quint64 paddingFrameCount = 0;
    quint64 frameTotal = 0;
    quint64 varTransOkCount = 0;
    quint64 varTransLostReplyCount = 0;
    quint64 varTransNeverReplyCount = 0;
    quint64 msgTransOkCount = 0;
    quint64 msgTransNokCount = 0;
    quint64 lastSequenceNumber = 0;

    // Sums and means, ticks unless stated.
    quint64 unansweredIdCount = 0;
    quint64 unansweredSilenceTicks = 0;
    quint64 turnaroundTicks = 0;
    quint64 meanUnansweredSilenceTicks = 0;
    quint64 meanTurnaroundTicks = 0;
    float meanUnansweredSilenceUs = 0;
    float meanTurnaroundUs = 0;
    quint64 errorBusTicks = 0;
    quint64 paddingBusTicks = 0;
    quint64 variableBusTicks = 0;
    quint64 messageBusTicks = 0;
    quint64 aperiodicBusTicks = 0;

    // Elementary cycles and macrocycle.
    quint64 previousCycleStartUs = 0;
    quint64 cycleStartUs = 0;
    quint64 cycleDurationUs = 0;
    float microcycleUs = 0;
    float macrocycleUs = 0;
    float drawnMacrocycleUs = 0;
    quint64 macrocycleErrorMark = 0;
    QList<quint16> currentCycleIds;
    QList<QList<quint16>> collectedCycles;
    QList<QList<quint16>> drawnMacrocycle;
    QList<QList<quint16>> detectedMacrocycle;
    QMap<quint16, bool> drawnAnsweredIds;

    // Overview texts.
    QString frameTypeText;
    QString captureSpeedText;
    QString startTimeText;
    QString endTimeText;
    QString durationText;
    QString microcycleTimeText;
    QString macrocycleTimeText;
    QString silenceTimeText;
    QString turnaroundTimeText;

    // Snapshots of the last refresh.
    QMap<quint16, quint8> drawnPresenceStates;
    QMap<quint16, QDateTime> drawnPresenceChangeTimes;

    // Per identifier (one fixed array) and per transaction. Writers go
    // through identifier(), which notes the entries a reset must clear.
    std::vector<IdentifierRecord> identifiers;
    std::vector<quint16> touchedIdentifiers;
    std::unordered_map<quint32, TransactionRecord> transactions;

    IdentifierRecord& identifier(quint16 id)
    {
        IdentifierRecord& record = identifiers[id];
        if (!record.touched) {
            record.touched = true;
            touchedIdentifiers.push_back(id);
        }
        return record;
    }
    // Empties the per-identifier table.
    void clearIdentifiers();

    static quint32 keyOf(quint16 id, quint8 control) { return quint32(id) << 8 | control; }
    static TransactionKey transactionKey(quint32 key) { return TransactionKey(quint16(key >> 8), quint8(key)); }
    TransactionRecord& transaction(quint16 id, quint8 control) { return transactions[keyOf(id, control)]; }
    const TransactionRecord* findTransaction(quint16 id, quint8 control) const;
    // Transaction keys in key order (identifier, then control byte).
    std::vector<quint32> sortedTransactionKeys() const;

    QDateTime firstFrameTime() const { return QDateTime::fromMSecsSinceEpoch(firstFrameTimeMs); }
    QDateTime lastFrameTime() const { return QDateTime::fromMSecsSinceEpoch(lastFrameTimeMs); }
    // The value of `txLastData` for a transaction: "%02x " a byte.
    static QString dataText(const quint8* data, size_t size);
    // The same text appended to `out`.
    static void appendDataText(std::string& out, const quint8* data, size_t size);
};

#endif
