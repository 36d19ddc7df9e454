#pragma once

#include <QString>
#include <QtGlobal>

// How a station runner's start went: the first failure of the board's
// opening, the station file's load or the network's start before the start
// barrier, or of the bus arbiter's start after it (0: all passed), with what
// the user needs to act on it.
struct StartOutcome {
    enum class Stage {
        BeforeBarrier,
        Arbiter,  // the bus arbiter's start, after the barrier
        Late,     // the start did not end within the connection's bound
    };
    quint32 code = 0;
    Stage stage = Stage::BeforeBarrier;
    // The line at which the network core refused the station file; 0: none.
    quint32 fileLine = 0;
    // The network core's device type of the binding: 1 PCI/PCIe, 2 USB
    // (which includes the boards served over TCP), 3 a kind it does not know.
    qint32 deviceType = 3;
    QString stationFile;

    // Why the station did not start, in words a user can act on.
    QString reason() const;
};
