#pragma once

#include "statisticshost.h"
#include "traceviewhost.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Stand-ins for the main window and helpers to write trace files.

// Control names and colours as the main window keeps them, for a few codes.
class FakeTraceHost : public TraceViewHost
{
public:
    QMap<QString, unsigned char> codes{{QStringLiteral("ID_DAT"), 0x03}, {QStringLiteral("RP_DAT"), 0x02}};
    QMap<unsigned char, QColor> colors{{0x03, QColor(20, 120, 220)}, {0x02, QColor(230, 160, 20)}};
    QColor fallback = QColor(239, 58, 63, 100);

    unsigned char getControlCode(const QString& name) const override { return codes.value(name, 0); }
    QColor getControlColor(unsigned char code) const override { return colors.value(code, fallback); }
};

// The 31 capture counters and 9 capture texts of the main window.
class FakeStatsHost : public StatisticsHost
{
public:
    FakeStatsHost();

    QList<QPair<QString, unsigned long long*>> getStatisticalAnalysisCounters() override;
    QList<QPair<QString, QString*>> getStatisticalAnalysisInfoAndTime() override;
    void razStatisticalAnalysis() override;
    void updateAnalysisOverviewDisplay() override { ++overviewUpdates; }

    static QStringList counterNames();
    static QStringList textNames();

    unsigned long long counters[31] = {};
    QString texts[9];
    int razCalls = 0;
    int overviewUpdates = 0;
};

// One trace line: 22 tab-separated fields, with the frame number, absolute
// tick and control name where the workbench's writer puts them; `extra`
// sets other fields by column.
QByteArray traceLine(int number, quint64 tick, const QString& control = QStringLiteral("ID_DAT"),
                     const QMap<int, QString>& extra = {});

// Registers the test icons of the views (and those of the design tests).
void initViewsTestResources();

// Writes `content` to `path`; false on failure.
bool writeFile(const QString& path, const QByteArray& content);
// Appends `lines` to `path` and returns the offset at which each starts.
QList<qint64> appendLines(const QString& path, const QList<QByteArray>& lines);
