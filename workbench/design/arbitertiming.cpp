/*
 * Reads the Network row's cells into the numbers that arbiter timing needs, then uses the
 * FipCalculator to turn them into an arbiter's election and start parameters and their times.
 * ofCells does all the reading, so it can work from cells that are not in the model.
 */
#include "arbitertiming.h"

#include "FipCalculator.h"
#include "maindtmodel.h"

#include <QVariant>

ArbiterTiming ArbiterTiming::of(const MainDTModel& model, const FipCalculator& calculator)
{
    const QModelIndex network = model.index(0, 0);
    // The first top-level row is read column by column through sibling, and each cell is taken as
    // its display text.
    return ofCells([&](int column) { return network.sibling(network.row(), column).data().toString(); }, calculator);
}

ArbiterTiming ArbiterTiming::ofCells(const std::function<QString(int)>& networkCell, const FipCalculator& calculator)
{
    ArbiterTiming timing;
    timing.speed = networkCell(4);
    const QString optimization = networkCell(7);
    // Any text other than the two translated option names leaves optimization at 0.
    if (optimization == MainDTModel::tr("Optimization 1"))
        timing.optimization = 1;
    else if (optimization == MainDTModel::tr("Optimization 2"))
        timing.optimization = 2;
    // The maxima are read as decimal through QVariant, and only the low byte is kept: "300" gives
    // 44.
    timing.maxStation = quint8(QVariant(networkCell(5)).toUInt() & 0xFFu);
    timing.maxPriority = quint8(QVariant(networkCell(6)).toUInt() & 0xFFu);
    // The silence parameter is read as hexadecimal, so "1A" gives 26.
    const quint8 silenceParameter = quint8(networkCell(10).toUInt(nullptr, 16) & 0xFFu);
    timing.silence = calculator.getSilenceTime(timing.speed, silenceParameter);
    return timing;
}

ArbiterTiming::Shown ArbiterTiming::shown(const FipCalculator& calculator, quint8 stationAddress, quint8 priority) const
{
    bool ok = false;
    Shown shown;
    shown.election = calculator.getBaElectionParameter(&ok, optimization, priority, stationAddress, maxStation);
    shown.start = calculator.getBaStartParameter(&ok, optimization, maxPriority, maxStation);
    // A time is the parameter count times the silence time in microseconds: 3 times 12.5 gives
    // 37.5 before it is formatted.
    shown.electionTime = FipCalculator::floatUsToString(float(shown.election) * silence);
    shown.startTime = FipCalculator::floatUsToString(float(shown.start) * silence);
    return shown;
}
