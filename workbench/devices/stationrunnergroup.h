#pragma once

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QString>

class FipBusArbitratorDevice;
class MainDTModel;
class QMutex;
class QThread;
class QWaitCondition;

// The runners of a connected network: one station runner per bound station,
// each on a thread of its own, started together through the start barrier
// and stopped together. Lives on the model's thread.
class StationRunnerGroup : public QObject
{
    Q_OBJECT

public:
    StationRunnerGroup(MainDTModel* model, QMutex* mutex, QWaitCondition* waitCondition,
                       QObject* parent = nullptr);
    ~StationRunnerGroup() override;

    // Makes the runners (each handed to `prepare`, for its connections,
    // before its thread starts), starts their threads, waits until every one
    // has opened its board and loaded its station, then releases them all.
    template <typename Prepare>
    void start(const QList<QModelIndex>& stations, const QString& receptionDir, Prepare prepare)
    {
        for (const QModelIndex& station : stations)
            prepare(*create(station, receptionDir));
        launch();
    }
    void start(const QList<QModelIndex>& stations, const QString& receptionDir)
    {
        start(stations, receptionDir, [](FipBusArbitratorDevice&) {});
    }
    // Tells every runner to stop first, then waits for each, so that all
    // stations stop in about the time of one; the runners are deleted.
    void stop();

    QList<FipBusArbitratorDevice*> runners() const { return m_runners; }

private:
    FipBusArbitratorDevice* create(const QModelIndex& station, const QString& receptionDir);
    void launch();

    MainDTModel* m_model;
    QMutex* m_mutex;
    QWaitCondition* m_waitCondition;
    QList<FipBusArbitratorDevice*> m_runners;
    QList<QThread*> m_threads;
};
