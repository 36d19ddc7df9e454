// The trace of a capture or a conversion: decides which decoded frames give
// a line, composes the 22 tab-separated fields, gathers the lines and writes
// them to the trace file in batches, handing the trace table where each line
// starts. Runs on the thread of the capture analyzer (the GUI thread) and
// touches no widget.
//
// Memory stays bounded at any frame rate: the gathered lines are written as
// soon as they pass a byte bound, not only when the periodic refresh asks.
// finish() writes every gathered line before the file is closed, so the last
// lines of a capture or conversion are never lost.
#ifndef QUENDRIX_TRACEWRITER_H
#define QUENDRIX_TRACEWRITER_H

#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include "captureanalyzer.h"
#include "tracetext.h"

class BackupFile;

// The label lines of the label mode, from the design's Mnemonics: the
// mnemonic tracker implements it.
class TraceLabelSource
{
public:
    virtual ~TraceLabelSource() = default;
    // The design has a Mnemonic on some variable or message.
    virtual bool hasMnemonics() const = 0;
    // One label line per Mnemonic of the variable `id` (variable response)
    // or of the message `key` (message response) whose value changed in
    // the frame, through TraceWriter::appendLabelLine.
    virtual void mnemosSave(bool variable, quint64 key, const CapturedFrame& frame) = 0;
};

class TraceWriter
{
public:
    // What the form says about tracing.
    struct Options
    {
        bool capturing = false;     // a live capture (not a conversion)
        bool traceBackup = false;   // backup on, file type trace
        bool logErrors = false;     // frames with errors are traced
        bool paddingVisible = true; // padding frames are traced in mode 2
        quint8 depth = 1;           // 1 none, 2 all, 3 changed, 4 labels
    };
    // The Mnemonic fields of a label line (12 and 14 to 17) and its value.
    struct LabelFields
    {
        QString name;
        QString value;
        QString description;
        QString type;
        QString bitRange;
        QString pixmap;
    };
    // Receives the start offsets of lines written to the file, in batches.
    typedef std::function<void(const QList<qint64>& offsets)> RowSink;

    static const int kFieldCount = 22;
    // Lines gathered before they are written without waiting for a refresh.
    static const int kDefaultBound = 4 << 20;

    explicit TraceWriter(CaptureAnalyzer& analyzer);

    void setOptions(const Options& options) { m_options = options; }
    const Options& options() const { return m_options; }
    void setLabelSource(TraceLabelSource* source) { m_labels = source; }
    TraceLabelSource* labelSource() const { return m_labels; }
    void setRowSink(RowSink sink) { m_rows = std::move(sink); }
    void setBound(int bytes) { m_bound = bytes > 0 ? bytes : 1; }

    // The file the lines go to; without one, gathered lines are dropped at
    // the next flush.
    void setFile(BackupFile* file) { m_file = file; }
    BackupFile* file() const { return m_file; }

    // Every decoded frame, last in the analyzer's chain.
    void treatVtrcSave(bool changed, const CapturedFrame& frame);
    // The line of a traffic interruption (fields 1, 4, 5, 8 and 13).
    void trafficInterruption();
    // A label line: the fields of the frame being traced with a Mnemonic's.
    void appendLabelLine(const LabelFields& label);

    // Writes the gathered lines and hands their offsets on; false when the
    // file refused them (the file's errorText says why).
    bool flush();
    // The end of a capture or conversion: writes every gathered line and lets
    // go of the file (which the caller then closes); false as flush().
    bool finish();
    // Drops what is gathered and forgets the frame being traced.
    void clear();

    qint64 pendingBytes() const { return qint64(m_pending.size()); }
    int pendingLines() const { return m_lineStarts.size(); }
    // Lines handed to a file since the last clear.
    quint64 writtenLines() const { return m_writtenLines; }

private:
    bool traces(bool changed, quint8 control) const;
    int linesWithinLimit();
    void appendStamp(tracetext::Bytes& out);
    void composeFrameFields();
    void beginLine();
    void appendField(const QString& text);
    void appendFrameTail(const LabelFields* label);
    void endLine();

    CaptureAnalyzer& m_analyzer;
    Options m_options;
    TraceLabelSource* m_labels = nullptr;
    RowSink m_rows;
    BackupFile* m_file = nullptr;
    int m_bound = kDefaultBound;

    // The frame being traced: fields 1 and 4 to 7 as bytes, the analyzer's
    // texts for the others.
    tracetext::Bytes m_head;
    CaptureAnalyzer::FrameTexts m_texts;
    tracetext::DateText m_date;

    tracetext::Bytes m_pending;
    QVector<int> m_lineStarts;
    quint64 m_writtenLines = 0;
};

#endif
