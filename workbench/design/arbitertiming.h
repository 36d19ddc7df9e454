#pragma once

#include <QString>

#include <functional>

class FipCalculator;
class MainDTModel;

// What every bus arbiter's election and start times are computed from, read
// from the Network (the first top-level row). Numbers that do not read count
// as 0, and so does a silence parameter outside the speed's range.
struct ArbiterTiming {
    QString speed;
    quint8 optimization = 0;
    quint8 maxStation = 0;
    quint8 maxPriority = 0;
    float silence = 0.0f;  // microseconds

    static ArbiterTiming of(const MainDTModel& model, const FipCalculator& calculator);
    // The same from the Network's cells as texts, by column.
    static ArbiterTiming ofCells(const std::function<QString(int)>& networkCell, const FipCalculator& calculator);

    // An arbiter's election and start parameters (in silence times) and
    // times (in microseconds) as the design shows them.
    struct Shown {
        quint16 election = 0;
        quint16 start = 0;
        QString electionTime;
        QString startTime;
    };
    Shown shown(const FipCalculator& calculator, quint8 stationAddress, quint8 priority) const;
};
