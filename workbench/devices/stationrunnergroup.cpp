#include "stationrunnergroup.h"

#include "fipbusarbitratordevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

constexpr int PollMs = 10;

bool withinBound(const QElapsedTimer& clock, int boundMs)
{
    return boundMs < 0 || clock.elapsed() < boundMs;
}

}  // namespace

StationRunnerGroup::StationRunnerGroup(MainDTModel* model, QMutex* mutex, QWaitCondition* waitCondition,
                                       QObject* parent)
    : StationRunnerGroup(model, mutex, waitCondition, nullptr, 0, parent)
{
}

StationRunnerGroup::StationRunnerGroup(MainDTModel* model, QMutex* mutex, QWaitCondition* waitCondition,
                                       QThread* pool, int poolSize, QObject* parent)
    : QObject(parent), m_model(model), m_mutex(mutex), m_waitCondition(waitCondition), m_pool(pool),
      m_poolSize(poolSize)
{
    FipBusArbitratorDevice::registerMetaTypes();
}

// Whatever the bounds say, a runner is never deleted while its thread runs.
StationRunnerGroup::~StationRunnerGroup()
{
    m_bounds.joinMs = -1;
    stop();
}

QList<int> StationRunnerGroup::start(const QList<QModelIndex>& stations, const QString& receptionDir,
                                     const std::function<void(FipBusArbitratorDevice&)>& prepare)
{
    for (const QModelIndex& station : stations) {
        FipBusArbitratorDevice* runner = create(station, receptionDir);
        if (prepare)
            prepare(*runner);
    }
    return launch();
}

QList<QModelIndex> StationRunnerGroup::stations() const
{
    QList<QModelIndex> list;
    for (FipBusArbitratorDevice* runner : m_runners)
        list << runner->station();
    return list;
}

// The first pool thread that no runner of the group holds.
QThread* StationRunnerGroup::takeThread()
{
    if (!m_pool)
        return new QThread;
    for (int i = 0; i < m_poolSize; ++i)
        if (!m_threads.contains(&m_pool[i]) && !m_pool[i].isRunning())
            return &m_pool[i];
    return nullptr;
}

FipBusArbitratorDevice* StationRunnerGroup::create(const QModelIndex& station, const QString& receptionDir)
{
    QThread* thread = takeThread();
    Q_ASSERT(thread);
    auto* runner = new FipBusArbitratorDevice(m_model, station, receptionDir, m_mutex, m_waitCondition);
    runner->attachThread(*thread);
    runner->moveToThread(thread);
    m_runners.append(runner);
    m_threads.append(thread);
    return runner;
}

QList<int> StationRunnerGroup::launch()
{
    for (QThread* thread : qAsConst(m_threads))
        if (!thread->isRunning())
            thread->start(QThread::InheritPriority);
    QElapsedTimer clock;
    clock.start();
    QList<int> stuck;
    for (int i = 0; i < m_runners.size(); ++i) {
        FipBusArbitratorDevice* runner = m_runners.at(i);
        while (!runner->isDeviceCoStepPassed() && withinBound(clock, m_bounds.stepMs)) {
            QThread::msleep(PollMs);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (!runner->isDeviceCoStepPassed())
            stuck << i;
    }
    // A runner late at its step must not start alone on a running bus.
    for (int i : qAsConst(stuck))
        m_runners.at(i)->stopProcessing();
    if (m_bounds.graceMs > 0) {
        QThread::msleep(static_cast<unsigned long>(m_bounds.graceMs));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The barrier cannot lose this release: a runner that comes after it
    // passes at once.
    FipBusArbitratorDevice::wakeAllStations(m_mutex, m_waitCondition);
    QList<int> notStarted = stuck + lateAfterRelease(stuck);
    std::sort(notStarted.begin(), notStarted.end());
    return notStarted;
}

// The released runners start their bus arbiter; the road's outcome waits for
// that too, so that a failed arbiter is not taken for a running station.
// Those not done within the bound are told to stop.
QList<int> StationRunnerGroup::lateAfterRelease(const QList<int>& stuck)
{
    QElapsedTimer clock;
    clock.start();
    QList<int> late;
    for (int i = 0; i < m_runners.size(); ++i) {
        if (stuck.contains(i))
            continue;
        FipBusArbitratorDevice* runner = m_runners.at(i);
        while (!runner->isStartEnded() && withinBound(clock, m_bounds.stepMs)) {
            QThread::msleep(PollMs);
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (!runner->isStartEnded()) {
            runner->stopProcessing();
            late << i;
        }
    }
    return late;
}

QList<QModelIndex> StationRunnerGroup::stop()
{
    for (int i = 0; i < m_runners.size(); ++i) {
        if (m_threads.at(i)->isRunning())
            m_runners.at(i)->stopProcessing();
        m_threads.at(i)->quit();
    }
    QElapsedTimer clock;
    clock.start();
    for (QThread* thread : qAsConst(m_threads)) {
        while (thread->isRunning() && withinBound(clock, m_bounds.joinMs)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            thread->wait(PollMs);
        }
    }
    // What the runners wrote last reaches the model before they go.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QList<QModelIndex> running;
    for (int i = m_runners.size() - 1; i >= 0; --i) {
        if (m_threads.at(i)->isRunning())
            running.prepend(m_runners.at(i)->station());
        else
            release(i);
    }
    return running;
}

void StationRunnerGroup::release(int position)
{
    delete m_runners.takeAt(position);
    QThread* thread = m_threads.takeAt(position);
    if (!m_pool)
        delete thread;
}
