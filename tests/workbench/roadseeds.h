// Seeds and lengths of the random edit roads. A run takes its defaults; a
// developer hunting a fault sets the environment variables to run more roads
// or other seeds (the seeds comma-separated) without rebuilding.
#pragma once

#include <QList>
#include <QString>
#include <QTest>

namespace roadseeds {

inline int roadsPerSeed(const char* variable, int byDefault)
{
    const int asked = qEnvironmentVariableIntValue(variable);
    return asked > 0 ? asked : byDefault;
}

// The rows of a randomRoads_data(): one a seed, named by it; with shares,
// only the seeds at positions share, share + shares, ... (a test program
// whose seeds run as several functions, each a part of its own).
inline void addSeedRows(const char* variable, QList<quint32> seeds, int share = 0, int shares = 1)
{
    QTest::addColumn<quint32>("seed");
    const QString asked = qEnvironmentVariable(variable);
    if (!asked.isEmpty()) {
        seeds.clear();
        for (const QString& seed : asked.split(','))
            seeds << seed.toUInt();
    }
    for (int i = share; i < seeds.size(); i += shares)
        QTest::newRow(qPrintable(QString::number(seeds[i]))) << seeds[i];
}

}  // namespace roadseeds
