#pragma once

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>

class QDomDocument;
class QDomElement;
class QDomNode;
class StatisticsHost;

// The statistics XML file written beside a capture backup and read back
// before its trace is opened. It holds no data: the counters and texts are
// the host's, handed out as (key, pointer) lists whose keys are the names
// used in the file.
//
// Saving replaces the file only once the new one is complete. A file that
// cannot be read or is not well-formed XML is refused before anything of the
// host changes; errorString() then says why.
class StatsFile
{
    Q_DECLARE_TR_FUNCTIONS(StatsFile)

public:
    using Counters = QList<QPair<QString, unsigned long long*>>;
    using Texts = QList<QPair<QString, QString*>>;

    // Statistics files hold a few kilobytes; anything much larger is not one.
    static constexpr qint64 kMaxFileSize = 64 * 1024;

    explicit StatsFile(StatisticsHost* host);
    ~StatsFile();

    // Writes the host's statistics to `path`; false when there is no host or
    // no counter, or the file cannot be written.
    bool save(const QString& path);
    // Replaces the host's statistics by those of the file at `path` (values
    // the file lacks are reset) and refreshes the host's overview; false,
    // with the host untouched, when the file cannot be read or parsed.
    bool load(const QString& path);
    // Why the last save or load failed.
    QString errorString() const { return m_error; }

    // Appends the "counter" element of (name, value) to `parent`.
    void exportCounterToDomDocument(QString& name, unsigned long long& value, QDomDocument& document,
                                    QDomElement& parent);
    QDomElement createElement(QString& name, unsigned long long& value, QDomDocument& document);
    // Stores the counters and texts found anywhere below `node` into the
    // lists' targets, matching keys by name.
    void importDomDocumentToStatisticalAnalysis(Counters& counters, Texts& texts, QDomNode& node);

private:
    bool fail(const QString& message);

    StatisticsHost* m_host;
    QString m_error;
};
