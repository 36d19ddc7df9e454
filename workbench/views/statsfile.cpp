/*
 * Saves the host's capture counters and information texts as an XML document and loads them back.
 * save asks the host for its (key, pointer) lists, writes one counter element per counter, sorts
 * each text key into one of three information elements, and writes through QSaveFile. load parses
 * the file, resets the host, fetches fresh lists and copies matching values through their pointers
 * before asking the host to redisplay. Every failure goes through fail, which keeps the message in
 * m_error and logs it.
 */
#include "statsfile.h"

#include "statisticshost.h"

#include <QDomDocument>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTextStream>
#include <QVector>

Q_LOGGING_CATEGORY(lcStatsFile, "ferroscope.statsfile")

namespace {

// These names are the file format: load matches tag names exactly, so renaming one makes files
// written before the change unreadable for that part.
const QString kRoot = QStringLiteral("stats");
const QString kCounters = QStringLiteral("counters");
const QString kCounter = QStringLiteral("counter");
const QString kNetworkInfo = QStringLiteral("networkInfo");
const QString kCapturingTime = QStringLiteral("capturingTime");
const QString kFipTime = QStringLiteral("fipTime");

// The element that carries an information key in a written file.
QString elementOfKey(const QString& key)
{
    static const QStringList network{QStringLiteral("frameType"), QStringLiteral("speed")};
    static const QStringList capturing{QStringLiteral("startTime"), QStringLiteral("endTime"),
                                       QStringLiteral("duration")};
    static const QStringList fip{QStringLiteral("microcycleTime"), QStringLiteral("macrocycleTime"),
                                 QStringLiteral("silenceTime"), QStringLiteral("turnAroundTime")};
    if (network.contains(key))
        return kNetworkInfo;
    if (capturing.contains(key))
        return kCapturingTime;
    if (fip.contains(key))
        return kFipTime;
    // An unknown key gets an empty name, which matches no element, so save writes that text
    // nowhere.
    return QString();
}

}  // namespace

StatsFile::StatsFile(StatisticsHost* host) : m_host(host) {}

StatsFile::~StatsFile() = default;

// Returns false so callers can end with return fail(...).
bool StatsFile::fail(const QString& message)
{
    m_error = message;
    qCWarning(lcStatsFile).noquote() << message;
    return false;
}

// Produces one counter element; a counter named frames with value 42 gives value="42" and
// name="frames" as attributes.
QDomElement StatsFile::createElement(QString& name, unsigned long long& value, QDomDocument& document)
{
    QDomElement element = document.createElement(kCounter);
    element.setAttribute(QStringLiteral("value"), QString::number(value));
    element.setAttribute(QStringLiteral("name"), name);
    return element;
}

void StatsFile::exportCounterToDomDocument(QString& name, unsigned long long& value, QDomDocument& document,
                                           QDomElement& parent)
{
    parent.appendChild(createElement(name, value, document));
}

bool StatsFile::save(const QString& path)
{
    m_error.clear();
    if (!m_host)
        return fail(tr("No statistics to save."));
    Counters counters = m_host->getStatisticalAnalysisCounters();
    const Texts texts = m_host->getStatisticalAnalysisInfoAndTime();
    // With no counters nothing is written, even if the host has texts.
    if (counters.isEmpty())
        return fail(tr("No statistics to save."));

    QDomDocument document;
    // The declared encoding matches the UTF-8 codec set on the stream below.
    document.appendChild(
        document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(kRoot);
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    document.appendChild(root);
    QDomElement countersElement = document.createElement(kCounters);
    // Their order here is their order in the file, followed by the counters element.
    QDomElement infoElements[] = {document.createElement(kNetworkInfo), document.createElement(kCapturingTime),
                                  document.createElement(kFipTime)};
    for (auto& counter : counters) {
        // Entries with a null pointer are left out of the file.
        if (counter.second)
            exportCounterToDomDocument(counter.first, *counter.second, document, countersElement);
    }
    for (const auto& text : texts) {
        const QString element = elementOfKey(text.first);
        for (QDomElement& info : infoElements) {
            // A key goes only to the element whose tag elementOfKey named; keys with no element
            // match none of the three.
            if (text.second && info.tagName() == element)
                info.setAttribute(text.first, *text.second);
        }
    }
    for (QDomElement& info : infoElements)
        root.appendChild(info);
    root.appendChild(countersElement);

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any older file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(tr("The statistics file %1 cannot be written: %2").arg(path, file.errorString()));
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    document.save(stream, 1);
    stream.flush();
    // Cancelling makes commit fail, so a stream error is reported and the target is left
    // untouched.
    if (stream.status() != QTextStream::Ok)
        file.cancelWriting();
    if (!file.commit())
        return fail(tr("The statistics file %1 cannot be written: %2").arg(path, file.errorString()));
    return true;
}

bool StatsFile::load(const QString& path)
{
    m_error.clear();
    // A host without counters has nothing to fill, so the file is not even opened.
    if (!m_host || m_host->getStatisticalAnalysisCounters().isEmpty())
        return fail(tr("No statistics to load into."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("The statistics file %1 cannot be read: %2").arg(path, file.errorString()));
    // The size is bounded before parsing, so an oversized file is refused unread.
    if (file.size() > kMaxFileSize)
        return fail(tr("The file %1 is too large to be a statistics file.").arg(path));
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // setContent fills the line and column of the first parse error for the message.
    if (!document.setContent(&file, &message, &line, &column))
        return fail(tr("The statistics file %1 is damaged (line %2, column %3: %4).")
                        .arg(path)
                        .arg(line)
                        .arg(column)
                        .arg(message));
    file.close();

    // The reset comes first, so counters absent from the file read 0 and missing texts read "-";
    // the lists are fetched after it so their pointers reflect the host's current state.
    m_host->razStatisticalAnalysis();
    Counters counters = m_host->getStatisticalAnalysisCounters();
    Texts texts = m_host->getStatisticalAnalysisInfoAndTime();
    QDomNode root = document.documentElement();
    // The walk starts at the root element's children.
    importDomDocumentToStatisticalAnalysis(counters, texts, root);
    m_host->updateAnalysisOverviewDisplay();
    return true;
}

// Walks every node below `node` in document order, depth first. The walk
// keeps its own stack so that deeply nested input cannot exhaust the call
// stack. Pending events are processed after each node, so the interface
// stays responsive.
void StatsFile::importDomDocumentToStatisticalAnalysis(Counters& counters, Texts& texts, QDomNode& node)
{
    // Either list empty ends the import at once; by then load has already reset the host.
    if (counters.isEmpty() || texts.isEmpty())
        return;
    QVector<QDomNode> resume;
    QDomNode child = node.firstChild();
    // A null child means a sibling list has ended; the walk then resumes at the saved next sibling
    // of its parent.
    while (!child.isNull() || !resume.isEmpty()) {
        if (child.isNull()) {
            child = resume.takeLast();
            continue;
        }
        const QDomElement element = child.toElement();
        // Non-element nodes give a null element with an empty tag name, so they match no branch.
        if (element.tagName() == kCounter) {
            const QString name = element.attribute(QStringLiteral("name"));
            bool ok = false;
            // A value that is not a number sets the counter to 0, an unknown name is ignored, and
            // for a repeated name the later element wins.
            const unsigned long long value = element.attribute(QStringLiteral("value")).toULongLong(&ok);
            for (auto& counter : counters) {
                if (counter.first == name && counter.second)
                    *counter.second = ok ? value : 0;
            }
        } else if (element.tagName() == kNetworkInfo || element.tagName() == kCapturingTime ||
                   element.tagName() == kFipTime) {
            const QDomNamedNodeMap attributes = element.attributes();
            // Attributes are matched to text keys by name only, whichever of the three elements
            // holds them.
            for (int i = 0; i < attributes.count(); ++i) {
                const QDomAttr attribute = attributes.item(i).toAttr();
                for (auto& text : texts) {
                    if (text.first == attribute.name() && text.second)
                        *text.second = attribute.value();
                }
            }
        }
        QCoreApplication::processEvents();
        // The next sibling is saved before descending so the walk can come back to it; non-element
        // nodes are never descended into.
        if (!element.isNull() && element.hasChildNodes()) {
            resume.append(child.nextSibling());
            child = child.firstChild();
        } else {
            child = child.nextSibling();
        }
    }
}
