#include "stationrunnergroup.h"

#include "fipbusarbitratordevice.h"

#include <QCoreApplication>
#include <QThread>

StationRunnerGroup::StationRunnerGroup(MainDTModel* model, QMutex* mutex, QWaitCondition* waitCondition,
                                       QObject* parent)
    : QObject(parent), m_model(model), m_mutex(mutex), m_waitCondition(waitCondition)
{
    FipBusArbitratorDevice::registerMetaTypes();
}

StationRunnerGroup::~StationRunnerGroup()
{
    stop();
}

FipBusArbitratorDevice* StationRunnerGroup::create(const QModelIndex& station, const QString& receptionDir)
{
    auto* runner = new FipBusArbitratorDevice(m_model, station, receptionDir, m_mutex, m_waitCondition);
    auto* thread = new QThread;
    runner->attachThread(*thread);
    runner->moveToThread(thread);
    m_runners.append(runner);
    m_threads.append(thread);
    return runner;
}

void StationRunnerGroup::launch()
{
    for (QThread* thread : qAsConst(m_threads))
        thread->start(QThread::InheritPriority);
    for (FipBusArbitratorDevice* runner : qAsConst(m_runners)) {
        while (!runner->isDeviceCoStepPassed()) {
            QThread::msleep(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    // The barrier cannot lose this release, so no grace is needed before it.
    FipBusArbitratorDevice::wakeAllStations(m_mutex, m_waitCondition);
}

void StationRunnerGroup::stop()
{
    for (int i = 0; i < m_runners.size(); ++i) {
        if (m_threads.at(i)->isRunning())
            m_runners.at(i)->stopProcessing();
        m_threads.at(i)->quit();
    }
    for (QThread* thread : qAsConst(m_threads)) {
        while (!thread->isFinished() && thread->isRunning()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            thread->wait(10);
        }
    }
    // What the runners wrote last reaches the model before they go.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qDeleteAll(m_runners);
    qDeleteAll(m_threads);
    m_runners.clear();
    m_threads.clear();
}
