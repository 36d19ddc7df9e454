// Fuzz target: the conversion of a raw backup into a trace. The input is the
// raw file; the conversion must end (done, stopped with the byte where it
// stopped, or refused), never as a failure or a cancel, write at most a line
// for every three bytes of records, and leave no lock behind. The analyzer,
// its trace writer and the conversion are made once: a conversion resets the
// capture state and its own state itself, so every input starts from the
// state of a conversion after another one, without paying for the
// analyzer's tables and the buffers again. Its files live in memory where the
// machine has a tmpfs: each conversion takes and drops a lock file, whose
// synchronised write would otherwise cost more than the conversion.
#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QLoggingCategory>

#include "captureanalyzer.h"
#include "capturefilehooks.h"
#include "fuzzscratchfolder.h"
#include "traceconversion.h"
#include "tracewriter.h"

namespace {

struct Session
{
    Session()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.capture.debug=false"));
        analyzer.setClock([] { return qint64(1700000000000); });
        hooks.traceWriter = &writer;
        TraceWriter::Options options;
        options.logErrors = true;
        options.depth = 2;
        writer.setOptions(options);
        writer.setRowSink([this](const QList<qint64>& offsets) { rows += offsets.size(); });
        TraceConversion::Callbacks callbacks;
        callbacks.confirmReplace = [] { return true; };
        conversion.setCallbacks(callbacks);
    }

    FuzzScratchFolder dir{QStringLiteral("fuzz_rawbackup")};
    // The raw file, rewritten in place for each input.
    QFile raw{dir.filePath(QStringLiteral("in.praw"))};
    CaptureFileHooks hooks;
    CaptureAnalyzer analyzer{&hooks};
    TraceWriter writer{analyzer};
    TraceConversion conversion{analyzer, writer};
    qint64 rows = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = new Session;
    const QString source = session->raw.fileName();
    const QString destination = session->dir.filePath(QStringLiteral("out.vtrc"));
    QFile& raw = session->raw;
    if (!raw.isOpen() && !raw.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        std::abort();
    if (!raw.resize(0) || !raw.seek(0) || raw.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();

    session->rows = 0;
    const qint64& rows = session->rows;
    TraceConversion& conversion = session->conversion;
    const TraceConversion::Status status = conversion.run(source, destination, 2, nullptr);
    switch (status) {
    case TraceConversion::Done:
        if (conversion.messageKind() != TraceConversion::NoMessage)
            std::abort();
        break;
    case TraceConversion::Stopped:
        if (conversion.messageKind() != TraceConversion::Warning || !conversion.message().contains(QLatin1String("byte")))
            std::abort();
        break;
    case TraceConversion::Refused:
        if (rows != 0)
            std::abort();
        return 0;
    default:
        std::abort();
    }
    if (rows > qint64(size) / 3 + 1 || QFile::exists(destination + QStringLiteral(".lock")))
        std::abort();
    return 0;
}
