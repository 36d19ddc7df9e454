#include "arbitertiming.h"

#include "FipCalculator.h"
#include "maindtmodel.h"

ArbiterTiming ArbiterTiming::of(const MainDTModel& model, const FipCalculator& calculator)
{
    ArbiterTiming timing;
    const QModelIndex network = model.index(0, 0);
    const auto cell = [&](int column) { return network.sibling(network.row(), column).data(); };
    timing.speed = cell(4).toString();
    const QString optimization = cell(7).toString();
    if (optimization == MainDTModel::tr("Optimization 1"))
        timing.optimization = 1;
    else if (optimization == MainDTModel::tr("Optimization 2"))
        timing.optimization = 2;
    timing.maxStation = quint8(cell(5).toUInt() & 0xFFu);
    timing.maxPriority = quint8(cell(6).toUInt() & 0xFFu);
    const quint8 silenceParameter = quint8(cell(10).toString().toUInt(nullptr, 16) & 0xFFu);
    timing.silence = calculator.getSilenceTime(timing.speed, silenceParameter);
    return timing;
}
