#pragma once

#include <QList>
#include <QPair>
#include <QString>

// What the statistics file reads and writes in the main window: its capture
// counters and capture texts, handed out as (key, pointer) lists whose keys
// are the names used in the file. The main window implements it; tests give a
// fake.
class StatisticsHost
{
public:
    virtual ~StatisticsHost() = default;

    // The capture counters, in the order they are written.
    virtual QList<QPair<QString, unsigned long long*>> getStatisticalAnalysisCounters() = 0;
    // The capture information texts (frame type, speed, times).
    virtual QList<QPair<QString, QString*>> getStatisticalAnalysisInfoAndTime() = 0;
    // Counters to 0, texts to "-".
    virtual void razStatisticalAnalysis() = 0;
    // Shows the current counters and texts on the analysis overview.
    virtual void updateAnalysisOverviewDisplay() = 0;
};
