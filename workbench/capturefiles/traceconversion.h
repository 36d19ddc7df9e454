// The conversion of a raw capture file into a trace file, on the thread of
// the capture analyzer. Every check that can refuse it (the source, its
// header, the label mode's Mnemonics, the destination's lock, the question
// about an existing destination) passes before the destination is touched:
// a refused conversion leaves an existing destination byte for byte. Its end
// writes every line before the trace file is closed, and a failed write
// ends it with a message naming the file, never as a success.
#ifndef QUENDRIX_TRACECONVERSION_H
#define QUENDRIX_TRACECONVERSION_H

#include <functional>
#include <vector>

#include <QString>

#include "backupfile.h"

class CaptureAnalyzer;
class TraceWriter;

class TraceConversion
{
public:
    // Stopped: the source could not be read to its end (a damaged record, a
    // file cut inside a record, a read error); the trace holds the frames
    // before that point and message() names its byte offset.
    enum Status { Done, Cancelled, Refused, Failed, Stopped };
    // How a refusal or failure is shown: a warning, or an information box
    // ("Backup file" for the lock, the label mode's missing Mnemonics).
    enum MessageKind { NoMessage, Warning, Information, LockInformation };

    struct Callbacks
    {
        // The source is open: may the conversion replace what the trace
        // table shows (asked before anything else is checked or touched).
        std::function<bool()> confirmStart;
        // Resets the analysis context (the analyzer's alone by default).
        std::function<void()> resetContext;
        // The destination exists: may it be replaced.
        std::function<bool()> confirmReplace;
        // The trace table is bound to the destination, once it is created.
        std::function<void(const QString& path)> bindTable;
        // The conversion started (widgets disabled) and ended.
        std::function<void(bool running)> running;
        // Progress in percent, and the event loop's turn after every 100 ms
        // of work (the cancel button sets the stop flag there).
        std::function<void(int percent)> progress;
        std::function<void()> processEvents;
    };

    // Bytes read from the raw file at a time.
    static const int kChunk = 256 * 1024;

    TraceConversion(CaptureAnalyzer& analyzer, TraceWriter& writer);

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    // Converts `source` into `destination` at the depth mode; `stop` is
    // tested between reads.
    Status run(const QString& source, const QString& destination, quint8 depth, const bool* stop);

    QString message() const { return m_message; }
    MessageKind messageKind() const { return m_kind; }
    // Reading position in the source over its size, the last time asked.
    int percent() const { return m_percent; }

private:
    Status refuse(MessageKind kind, const QString& message);
    Status convert(QIODevice& source, int version, const bool* stop);
    Status stopped(const QString& message);
    char* readBuffer(int capacity);

    CaptureAnalyzer& m_analyzer;
    TraceWriter& m_writer;
    Callbacks m_callbacks;
    BackupFile m_destination;
    QString m_message;
    MessageKind m_kind = NoMessage;
    int m_percent = 0;
    // The reading buffer, kept from one conversion to the next: a new one
    // for every conversion costs a small file more than its decoding.
    std::vector<char> m_buffer;
};

#endif
