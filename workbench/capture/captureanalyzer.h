// The headless capture engine: fed the blocks of a watcher source (card event
// records or watcher packets), it reads their frame records, keeps the
// capture clock, decodes and checks every frame, counts errors and frame
// types, follows transactions and station presence, and hands each frame on
// through CaptureHooks. It touches no widget and no model: the main window
// forwards to it and paints its state.
//
// Blocks come from outside the program (watcher servers, UDP senders): no
// block makes it read past its end, recurse without bound, loop or keep
// memory that grows with the capture.
#ifndef QUENDRIX_CAPTUREANALYZER_H
#define QUENDRIX_CAPTUREANALYZER_H

#include <functional>
#include <string>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include "FipCalculator.h"
#include "capturehooks.h"
#include "capturestate.h"

class CaptureAnalyzer
{
public:
    // What the form's buttons and fields say; read where the state is reset
    // and when a frame is decoded.
    struct Options
    {
        bool rawBackup = false;           // a raw backup file is being written
        bool fixedIdPadding = true;       // else the presence identifiers pad
        QString paddingIdentifier;        // hexadecimal text
        bool paddingAutoDetect = false;   // search the padding identifier when unseen
        bool macrocycleDetection = true;  // detections may redraw the donut
        QString macroSamplingPeriod;      // ms between detections, decimal text
    };
    // Local wall clock, ms since the epoch; read once per block.
    typedef std::function<qint64()> Clock;

    enum FlowType { FlowEventRecords = 1, FlowWatcherPackets = 2 };

    explicit CaptureAnalyzer(CaptureHooks* hooks = nullptr);

    void setHooks(CaptureHooks* hooks);
    void setOptions(const Options& options) { m_options = options; }
    const Options& options() const { return m_options; }
    void setClock(Clock clock);
    // The speed the watcher source announces (card event captures), asked
    // when the first block arrives: a watcher server tells it only then.
    typedef std::function<quint8()> SpeedSource;
    void setSourceSpeed(SpeedSource source) { m_sourceSpeed = std::move(source); }
    void setSourceSpeed(quint8 speed)
    {
        m_sourceSpeed = [speed] { return speed; };
    }
    // From the design: whether the produced variable of `id` carries a status
    // byte. Kept until the next reset.
    void setStatusByteId(quint16 id, bool on);

    // Resets the capture state (all but the design's status-byte entries,
    // which the caller sets again after it).
    void initAnalysisContext();
    // Zeroes the counters, the sequence number and the frame errors, and sets
    // the nine overview texts to "-".
    void razStatisticalAnalysis();

    // One block of the given flow type, decoded whole.
    void feedBlock(int flowType, const QByteArray& block);
    void treatOrvigilFlowIProtEvt(const char* data, int size);
    void treatOrvigilFlowOvp(const char* data, int size);
    // The frame records of a card event record's data (also a raw backup's).
    // Returns the bytes of the records read whole: past them lies at most
    // one record cut by the end of the data (a frame node read as far as it
    // goes, or a header or other node left unread).
    int treatTlvFipStream(const char* data, int size);
    // The records of one watcher packet, without its header; false when a
    // malformed record ended the decoding. `decoded`, when given, receives
    // the bytes of the records before the one that ended it (all of them
    // when none did).
    bool treatOvpEvtStream(const char* data, int size, int* decoded = nullptr);
    // The per-frame chain.
    void treatFipFrame(const CapturedFrame& frame);
    bool decodeFrame(const CapturedFrame& frame);
    bool treatErrors(const CapturedFrame& frame);

    bool isPaddingId(quint16 id) const;
    // The frames have ended (a capture stopped, a conversion read its file
    // to the end, the bus fell silent): an identifier frame still waiting
    // for its reply is counted as unanswered, so that every identifier
    // frame is either answered or not.
    void closePendingIdentifier();

    // The elementary cycles between padding sequences, and the periodic
    // search for the repeating macrocycle among them (capturemacrocycle.cpp).
    void treatMacrocycle(quint16 id);
    // Every two seconds of a capture: are padding frames seen at all, and
    // the automatic search for the padding identifier when they are not.
    void checkAndAutoSearchPadding();
    // Starts the detection period again (at capture and conversion start).
    void restartMacrocycleTimer() { m_macrocycleMarkMs = m_clock(); }
    // Bounds of the cycle collection: past them, identifiers and cycles wait
    // for the next detection, so that a padding identifier never seen (every
    // identifier then belongs to one endless cycle) keeps memory bounded.
    static constexpr int kMaxCycleIds = 4096;
    static constexpr int kMaxCollectedCycles = 2048;
    // Identifier -> its last identifier frame was answered (answeredIds).
    QMap<quint16, bool> answeredIds() const;
    static bool isPresenceId(quint16 id) { return (id & 0x1400) == 0x1400; }

    CaptureState& state() { return m_state; }
    const CaptureState& state() const { return m_state; }

    // The statistics file's two key lists: (key, the member it names).
    QList<QPair<QString, quint64*>> getStatisticalAnalysisCounters();
    QList<QPair<QString, QString*>> getStatisticalAnalysisInfoAndTime();

    // Trace fields 8 to 11, 13 and 18 to 21 of the last frame, as text.
    // `fields` is made 22 long; the other fields are left as they are.
    void frameTraceFields(QVector<QString>& fields) const;
    // The same fields as Latin-1 bytes (all of them are ASCII), into strings
    // that keep their capacity from frame to frame: the trace writer's road.
    struct FrameTexts
    {
        static const int kFields[9];
        std::string field[22];
    };
    void frameTraceTexts(FrameTexts& texts) const;

    // A raw backup read back (a conversion). The records of a version 1 file
    // are frame records, those of version 2 watcher packet records.
    // startRawBackup takes the header: the speed of a version 1 file (the
    // caller has checked it), nothing for version 2.
    void startRawBackup(int version, quint8 speed);
    // Decodes the whole records at the start of `data` and returns how many
    // bytes they took: a record cut by the end of `data` is left for the next
    // call. `malformed` is set when the record that follows them cannot be
    // decoded (a watcher packet record shorter than its header): the file
    // holds no known record start past it.
    int feedRawBackup(int version, const char* data, int size, bool* malformed);
    // The twenty control bytes: name ("ERROR" for any other byte) and their
    // index in frameTypeCounters (-1 for any other byte).
    static QString controlName(quint8 control);
    static int frameTypeIndex(quint8 control);

    // Diagnostics: records and bytes of hostile blocks left unread.
    quint64 malformedRecordCount() const { return m_malformedRecords; }

private:
    // What the last frame showed, kept as numbers; frameTraceFields makes
    // the texts of them only when a trace line is written.
    struct FrameReport
    {
        enum Status : quint8 { StatusNone, StatusNoByte, StatusEmpty, StatusByte };
        bool named = false;    // decoded far enough to be named by its control byte
        bool hasId = false;
        bool hasPdu = false;
        bool hasLength = false;
        bool hasData = false;
        bool error = false;
        quint8 control = 0;
        quint8 pdu = 0;
        quint8 statusMode = StatusNone;
        quint8 statusByte = 0;
        quint16 id = 0;
        int length = 0;
        const quint8* data = nullptr; // valid while the block is decoded
        CapturedFrame frame;
    };

    // The fields of the frame node being read.
    struct NodeFields
    {
        CapturedFrame frame;
        quint32 aboveIfc = 0;
        quint16 fc = 0;
        quint8 type = 0;
    };

    bool readPacket(const char* data, int size, int* used);
    void packetFrame(const quint8* record, int length);
    void readFrameNode(const quint8* value, int length);
    void frameArrived();
    void decodeIdentifier(const CapturedFrame& frame, quint8 ctrl);
    bool decodeVariableResponse(const CapturedFrame& frame, quint8 ctrl);
    void decodeMessageResponse(const CapturedFrame& frame, quint8 ctrl);
    void decodeAcknowledgement(quint8 ctrl);
    void replyMissed();
    void noAcknowledgement();
    bool storeData(TransactionRecord& tx, const quint8* data, int length);
    void setPresence(quint16 id, quint8 setBits, quint8 clearBits, bool stamp);
    void backup(const char* data, int size);
    void backupCutFrameNode(const char* node, int size);
    QString errorDescription() const;

    CaptureHooks m_noHooks;
    CaptureHooks* m_hooks;
    Options m_options;
    Clock m_clock;
    qint64 m_blockNowMs = 0;
    qint64 m_macrocycleMarkMs = 0;
    int m_autoSearchPasses = 0;
    SpeedSource m_sourceSpeed;
    quint64 m_malformedRecords = 0;
    FipCalculator m_calculator;
    CaptureState m_state;
    FrameReport m_report;
    NodeFields m_node;
};

#endif
