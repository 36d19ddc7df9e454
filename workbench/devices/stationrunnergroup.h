#pragma once

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>

#include <functional>

class FipBusArbitratorDevice;
class MainDTModel;
class QMutex;
class QThread;
class QWaitCondition;

// The runners of a connected network: one station runner per bound station,
// each on a thread of its own, started together through the start barrier
// and stopped together. Lives on the model's thread.
//
// The threads come from a pool the caller owns (the main window keeps the
// same thread objects for every connection), or are made here when no pool
// is given. Every wait serves the calling thread's events and may be bounded.
class StationRunnerGroup : public QObject
{
    Q_OBJECT

public:
    // Milliseconds; a negative bound waits for as long as it takes.
    struct Bounds {
        int stepMs = -1;    // until every runner has passed its connection step
        int graceMs = 0;    // after the last one, before the release
        int joinMs = -1;    // until every stopped runner's thread has finished
    };

    StationRunnerGroup(MainDTModel* model, QMutex* mutex, QWaitCondition* waitCondition,
                       QObject* parent = nullptr);
    // `pool` holds `poolSize` threads that outlive the group.
    StationRunnerGroup(MainDTModel* model, QMutex* mutex, QWaitCondition* waitCondition, QThread* pool,
                       int poolSize, QObject* parent = nullptr);
    ~StationRunnerGroup() override;

    void setBounds(const Bounds& bounds) { m_bounds = bounds; }

    // Makes the runners (each handed to `prepare`, for its connections,
    // before its thread starts), starts their threads, waits until every one
    // has opened its board and loaded its station, then releases them all
    // and waits until each released one has started its bus arbiter.
    // Returns the positions of the runners that did not pass either step
    // within the bound, in order: they are told to stop, so that they start
    // nothing and release their board once their step ends.
    QList<int> start(const QList<QModelIndex>& stations, const QString& receptionDir,
                     const std::function<void(FipBusArbitratorDevice&)>& prepare);
    QList<int> start(const QList<QModelIndex>& stations, const QString& receptionDir)
    {
        return start(stations, receptionDir, [](FipBusArbitratorDevice&) {});
    }
    // Tells every runner to stop first, then waits for each, so that all
    // stations stop in about the time of one; the runners whose thread ended
    // are deleted. Returns the stations of those whose thread had not ended
    // within the bound: they stay in the group until a later stop finds
    // them ended.
    QList<QModelIndex> stop();

    QList<FipBusArbitratorDevice*> runners() const { return m_runners; }
    QList<QModelIndex> stations() const;
    QThread* threadOf(int position) const { return m_threads.value(position); }
    bool isEmpty() const { return m_runners.isEmpty(); }

private:
    FipBusArbitratorDevice* create(const QModelIndex& station, const QString& receptionDir);
    QThread* takeThread();
    QList<int> launch();
    QList<int> lateAfterRelease(const QList<int>& stuck);
    void release(int position);

    MainDTModel* m_model;
    QMutex* m_mutex;
    QWaitCondition* m_waitCondition;
    QThread* m_pool = nullptr;
    int m_poolSize = 0;
    Bounds m_bounds;
    QList<FipBusArbitratorDevice*> m_runners;
    QList<QThread*> m_threads;
};
