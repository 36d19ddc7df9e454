#include "viewsfixture.h"

#include "designfixture.h"

#include <QFile>

void initViewsTestResources()
{
    Q_INIT_RESOURCE(viewsicons);
    // Loads the design tests' resources too, so tests that use the views alone still find those
    // icons.
    initDesignTestResources();
}

FakeStatsHost::FakeStatsHost()
{
    // Resets the texts to "-" the same way a later reset would. razCalls is then cleared, so a
    // fresh host reports no calls.
    razStatisticalAnalysis();
    razCalls = 0;
}

QStringList FakeStatsHost::counterNames()
{
    return {"errorAcqu",    "errorFSD",     "errorFED",     "errorPRE",    "errorControl", "errorDataSize",
            "errorFCS",     "errorFIPInterrupt", "errorTotal", "idDat",    "idMsg",        "idRq1",
            "idRq2",        "rpDat",        "rpDatMsg",     "rpDatRq1",    "rpDatRq2",     "rpDatRq1Msg",
            "rpDatRq2Msg",  "rpMsgAckEven", "rpMsgAckOdd",  "rpMsgNoAck",  "rpAckPEven",   "rpAckPOdd",
            "rpAckMEven",   "rpAckMOdd",    "rpRq1",        "rpRq2",       "rpFin",        "padding",
            "frameTotal"};
}

QStringList FakeStatsHost::textNames()
{
    return {"frameType", "speed", "startTime", "endTime", "duration", "microcycleTime", "macrocycleTime",
            "silenceTime", "turnAroundTime"};
}

QList<QPair<QString, unsigned long long*>> FakeStatsHost::getStatisticalAnalysisCounters()
{
    QList<QPair<QString, unsigned long long*>> list;
    const QStringList names = counterNames();
    for (int i = 0; i < names.size(); ++i)
        list.append({names.at(i), &counters[i]});
    return list;
}

QList<QPair<QString, QString*>> FakeStatsHost::getStatisticalAnalysisInfoAndTime()
{
    QList<QPair<QString, QString*>> list;
    const QStringList names = textNames();
    for (int i = 0; i < names.size(); ++i)
        list.append({names.at(i), &texts[i]});
    return list;
}

void FakeStatsHost::razStatisticalAnalysis()
{
    ++razCalls;
    for (auto& counter : counters)
        counter = 0;
    // A reset puts "-" in every text field and zero in every counter.
    for (auto& text : texts)
        text = QStringLiteral("-");
}

QByteArray traceLine(int number, quint64 tick, const QString& control, const QMap<int, QString>& extra)
{
    QStringList fields;
    // Makes 22 empty fields, then fills the fixed columns. For example, traceLine(3, 100) gives
    // "3" in field 1, "100" in field 5, "ID_DAT" in field 8 and "FCS3" in field 21.
    for (int column = 0; column < 22; ++column)
        fields << QString();
    fields[1] = QString::number(number);
    fields[5] = QString::number(tick);
    fields[8] = control;
    fields[21] = QStringLiteral("FCS%1").arg(number);
    // extra is applied last, so it can also override the fixed columns.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        fields[it.key()] = it.value();
    // No line end is added, so callers supply their own separators.
    return fields.join(QLatin1Char('\t')).toUtf8();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Returns true only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QList<qint64> appendLines(const QString& path, const QList<QByteArray>& lines)
{
    QFile file(path);
    QList<qint64> offsets;
    // If the file cannot be opened, the result is an empty list.
    if (!file.open(QIODevice::Append))
        return offsets;
    for (const QByteArray& line : lines) {
        // Each offset is taken before its line is written, so the first offset equals the file's
        // earlier size.
        offsets << file.pos();
        file.write(line);
    }
    return offsets;
}
