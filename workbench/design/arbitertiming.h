#pragma once

#include <QString>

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
};
