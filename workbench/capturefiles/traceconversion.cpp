#include "traceconversion.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "captureanalyzer.h"
#include "tracewriter.h"

namespace {

const qint64 kEventTurnNs = 100000000; // 100 ms of work between event loop turns
// The longest record of either version: a tag, a two-byte length, 0xFFFF bytes.
const int kLongestRecord = 3 + 0xFFFF;

QString tr(const char* text)
{
    return QCoreApplication::translate("TraceConversion", text);
}

QString damagedAt(qint64 offset)
{
    return tr("The raw file is damaged at byte %1: no record can be read past it. The trace holds the frames "
              "before it.")
        .arg(offset);
}

} // namespace

TraceConversion::TraceConversion(CaptureAnalyzer& analyzer, TraceWriter& writer)
    : m_analyzer(analyzer), m_writer(writer)
{
}

TraceConversion::Status TraceConversion::refuse(MessageKind kind, const QString& message)
{
    m_kind = kind;
    m_message = message;
    m_destination.abandon();
    return Refused;
}

TraceConversion::Status TraceConversion::run(const QString& source, const QString& destination, quint8 depth,
                                             const bool* stop)
{
    m_kind = NoMessage;
    m_message.clear();
    m_percent = 0;

    // Unbuffered: the conversion reads into its own buffer, in large reads.
    QFile raw(source);
    if (!raw.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refuse(Warning, QStringLiteral("Impossible to open source file (praw)."));
    if (m_callbacks.confirmStart && !m_callbacks.confirmStart())
        return refuse(NoMessage, QString());
    char header[2] = {0, 0};
    if (raw.read(header, 1) != 1 || (header[0] != 1 && header[0] != 2))
        return refuse(Warning, QStringLiteral("Invalid praw file version."));
    const int version = header[0];
    const quint8 speed = version == 1 && raw.read(header + 1, 1) == 1 ? quint8(header[1]) : quint8(255);
    if (version == 1 && speed > 3)
        return refuse(Warning, QStringLiteral("Invalid FIP speed extract from praw file."));

    TraceWriter::Options options = m_writer.options();
    options.capturing = false;
    options.depth = depth;
    m_writer.setOptions(options);
    // The label mode needs the Mnemonics of the design (checked before any
    // file of the destination is touched).
    if (depth == 4) {
        // Nothing is converted without them.
        bool any = false;
        if (auto* labels = m_writer.labelSource())
            any = labels->hasMnemonics();
        if (!any)
            return refuse(Information, tr("No mnemonic found. Please open a valid tovren file to continue."));
    }

    // Truncating the source would lose the capture being read.
    if (QFileInfo(destination).canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        return refuse(Warning, tr("The destination file is the source file."));
    if (!m_destination.lock(destination))
        return refuse(LockInformation, m_destination.errorText());
    if (QFileInfo::exists(destination) && !(m_callbacks.confirmReplace && m_callbacks.confirmReplace()))
        return refuse(NoMessage, QString());
    if (!m_destination.create())
        return refuse(Warning, QStringLiteral("Impossible to open the destination file (vtrc)."));

    if (m_callbacks.resetContext)
        m_callbacks.resetContext();
    else
        m_analyzer.initAnalysisContext();
    m_writer.clear();
    m_writer.setFile(&m_destination);
    if (m_callbacks.bindTable)
        m_callbacks.bindTable(destination);
    m_analyzer.startRawBackup(version, speed);

    if (m_callbacks.running)
        m_callbacks.running(true);
    const Status status = convert(raw, version, stop);
    if (m_callbacks.progress)
        m_callbacks.progress(100);

    // Every line still gathered reaches the file before it is closed.
    const bool flushed = m_writer.finish();
    const bool closed = m_destination.close();
    if (m_callbacks.running)
        m_callbacks.running(false);
    if (!flushed || !closed) {
        m_kind = Warning;
        m_message = m_destination.errorText();
        return Failed;
    }
    return status;
}

TraceConversion::Status TraceConversion::stopped(const QString& message)
{
    m_kind = Warning;
    m_message = message;
    return Stopped;
}

char* TraceConversion::readBuffer(int capacity)
{
    if (m_buffer.size() < size_t(capacity))
        m_buffer.resize(size_t(capacity));
    return m_buffer.data();
}

TraceConversion::Status TraceConversion::convert(QIODevice& source, int version, const bool* stop)
{
    const qint64 size = source.size();
    // No more of the buffer than the file needs (and room for its longest
    // record): only the bytes read are used.
    const int capacity = int(qBound<qint64>(0, size, kChunk)) + kLongestRecord;
    char* const buffer = readBuffer(capacity);
    int held = 0; // bytes of a record cut by the last read, at the buffer's start
    qint64 decodedEnd = source.pos(); // file offset past the last record decoded
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    for (;;) {
        if (stop && *stop)
            return Cancelled;
        const qint64 got = source.read(buffer + held, qint64(capacity) - held);
        if (got < 0)
            return stopped(tr("Reading the raw file failed at byte %1 (%2): the trace holds the frames before it.")
                               .arg(decodedEnd)
                               .arg(source.errorString()));
        if (got == 0) {
            if (held == 0)
                return Done;
            return stopped(tr("The raw file ends inside a record at byte %1 (the file may have been cut): the "
                              "trace holds the frames before it.")
                               .arg(decodedEnd));
        }
        const int have = held + int(got);
        bool malformed = false;
        const int used = m_analyzer.feedRawBackup(version, buffer, have, &malformed);
        decodedEnd += used;
        if (m_destination.failed())
            return Failed;
        held = have - used;
        // A whole record always fits the buffer: a full one holds no record start.
        if (malformed || held == capacity)
            return stopped(damagedAt(decodedEnd));
        if (held > 0)
            std::copy(buffer + used, buffer + have, buffer);
        if (sinceTurn.nsecsElapsed() > kEventTurnNs) {
            m_percent = size > 0 ? int(qRound(float(source.pos()) / float(size) * 100.0f)) : 100;
            if (m_callbacks.progress)
                m_callbacks.progress(m_percent);
            if (m_callbacks.processEvents)
                m_callbacks.processEvents();
            sinceTurn.restart();
        }
    }
}
