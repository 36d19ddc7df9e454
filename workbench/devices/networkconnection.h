#pragma once

#include "designboard.h"
#include "fiparbiterconf.h"
#include "startoutcome.h"

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>
#include <functional>
#include <memory>

class FipBusArbitratorDevice;
class MainDTHost;
class MainDTModel;
class QMutex;
class QWaitCondition;
class StationRunnerGroup;

// The road between designing a network and running it live, without widgets:
// the station files, the bindings of stations to boards, and the station
// runners, one per bound station on a thread of a fixed pool, released
// together through the start barrier. The main window forwards its commands
// here and paints the results.
//
// One road at a time: while a connection or a disconnection waits (serving
// events), another request, a station file build and the bind commands are
// refused. Every wait is bounded.
class NetworkConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr int RunnerSlots = 256;
    // How long a runner may take to pass its connection step, and a stopped
    // runner's thread to end, before it is named in a report.
    static constexpr int StepBoundMs = 30000;
    static constexpr int JoinBoundMs = 30000;
    // Pause between the last runner's step and the release.
    static constexpr int GraceMs = 200;

    enum class Road {
        Connected,
        Disconnected,
        Busy,            // another road is under way
        NoBoundStation,
        FilesNotWritten,
        StillStopping,   // runners of the last connection have not ended yet
        NoStationStarted,  // every runner failed its start or was late: nothing runs
    };
    // A bound station whose runner failed its start (before the barrier, at
    // its bus arbiter's start, or late).
    struct StartFailure {
        QPersistentModelIndex station;
        StartOutcome outcome;
    };
    enum class Build { Written, NoStation, Declined, WriteFailed, Busy };

    using PrepareRunner = std::function<void(FipBusArbitratorDevice&)>;
    // Asked before the ".xml" files of a directory are deleted; true: delete.
    using AskClean = std::function<bool(const QString& directory)>;

    NetworkConnection(MainDTModel* model, MainDTHost* host, QMutex* deviceMutex, QWaitCondition* startCondition,
                      QObject* parent = nullptr);
    // Stops and joins every runner, without bound.
    ~NetworkConnection() override;

    // Tests shorten the bounds.
    void setBounds(int stepMs, int joinMs, int graceMs);

    bool isBusy() const { return m_busy; }
    bool isConnected() const { return m_connected; }
    // Runners that exist (connected, or still ending after a disconnection).
    int runnerCount() const;
    FipBusArbitratorDevice* runner(int slot) const;
    QThread& thread(int slot) { return m_threads[static_cast<size_t>(slot)]; }

    // --- Station files
    // Writes one file per station into the directory. With `askClean`, the
    // ".xml" files already there are deleted first when it answers true.
    Build writeStationFiles(const QString& directory, const AskClean& askClean = AskClean());

    // --- Bindings
    // The stations whose Device Presence is set, in the order the design
    // model lists its stations: the ones a connection runs, runner i for the
    // i-th.
    QList<QModelIndex> boundStations() const;
    // The stations whose binding text names a board, in design order.
    QList<QModelIndex> attachedStations() const;
    static bool stationLessThan(const QModelIndex& a, const QModelIndex& b);
    // A detected board as the design model reads it.
    static DesignBoard designBoard(const FIP_ARBITERCONF& board);
    // The boards of the list at the design's network speed, of a known type,
    // that no station names by type and index.
    QList<DesignBoard> freeBoards(const QList<DesignBoard>& boards) const;
    // Lowest addresses first, each station takes the first free board of the
    // design's speed. False (nothing done) while connected or on a road.
    // `bound`, when given, receives the number of stations bound.
    bool autoBind(int* bound = nullptr);
    bool unbindAll();

    // --- Roads
    // Writes the station files into `workingDir` and starts a runner for each
    // bound station; `prepare` makes a runner's connections before its thread
    // starts. Connected as soon as one station started; when none did, the
    // runners are stopped again and the road ends NoStationStarted.
    Road connectNetwork(const QString& workingDir, const QString& receptionDir, const PrepareRunner& prepare);
    // The stations of the last connection road that failed their start or
    // did not end it within the bound, in the order of the bound stations.
    QList<StartFailure> startFailures() const { return m_startFailures; }
    // Stops every runner there is, whatever the bindings now say.
    Road disconnectNetwork();

signals:
    // Station files written; the runners are about to be made.
    void runnersStarting();
    // Runners that did not pass their connection step within the bound, by
    // station name: they start nothing; the others run.
    void stationsStuck(const QStringList& names);
    // Runners whose thread had not ended within the bound, by station name.
    void stationsNotStopped(const QStringList& names);
    // The station files could not be written into the directory.
    void stationFilesNotWritten(const QString& directory);

private:
    QStringList names(const QList<QModelIndex>& stations) const;
    QList<StartFailure> failedStarts(const QList<QPersistentModelIndex>& stations, const QList<int>& stuck) const;
    void stopAfterFailedStart();
    bool writeBinding(const QModelIndex& station, const QString& text);

    MainDTModel* m_model;
    MainDTHost* m_host;
    std::array<QThread, RunnerSlots> m_threads;
    std::unique_ptr<StationRunnerGroup> m_group;
    int m_stepBoundMs = StepBoundMs;
    int m_joinBoundMs = JoinBoundMs;
    int m_graceMs = GraceMs;
    bool m_busy = false;
    bool m_connected = false;
    QList<StartFailure> m_startFailures;
};
