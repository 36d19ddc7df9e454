// Fuzz target: the statistics file reader. The input is the file; a file it
// refuses leaves every counter and text as it was, and one it takes sets only
// the host's own counters and texts (the lists keep their targets).
#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QLoggingCategory>

#include "fuzzscratchfolder.h"
#include "statisticshost.h"
#include "statsfile.h"

namespace {

const unsigned long long kSentinel = 0x5A5A5A5A5A5A5A5Aull;

class Host : public StatisticsHost
{
public:
    unsigned long long counters[3] = {kSentinel, kSentinel, kSentinel};
    QString texts[2] = {QStringLiteral("kept"), QStringLiteral("kept")};
    int overviews = 0;

    QList<QPair<QString, unsigned long long*>> getStatisticalAnalysisCounters() override
    {
        return {{QStringLiteral("idDat"), &counters[0]},
                {QStringLiteral("fcsError"), &counters[1]},
                {QStringLiteral("totalFrames"), &counters[2]}};
    }
    QList<QPair<QString, QString*>> getStatisticalAnalysisInfoAndTime() override
    {
        return {{QStringLiteral("speed"), &texts[0]}, {QStringLiteral("startTime"), &texts[1]}};
    }
    void razStatisticalAnalysis() override
    {
        for (auto& c : counters)
            c = 0;
        for (auto& t : texts)
            t = QStringLiteral("-");
    }
    void updateAnalysisOverviewDisplay() override { ++overviews; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzScratchFolder* dir = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("ferroscope.statsfile.warning=false"));
        return new FuzzScratchFolder(QStringLiteral("fuzz_statsfile"));
    }();
    const QString path = dir->filePath(QStringLiteral("stats.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();

    Host host;
    StatsFile reader(&host);
    const bool loaded = reader.load(path);
    if (!loaded) {
        // Refused before anything of the host changed, and said why.
        for (unsigned long long c : host.counters)
            if (c != kSentinel)
                std::abort();
        for (const QString& t : host.texts)
            if (t != QLatin1String("kept"))
                std::abort();
        if (reader.errorString().isEmpty() || host.overviews != 0)
            std::abort();
    } else if (host.overviews != 1) {
        std::abort();
    }
    return 0;
}
