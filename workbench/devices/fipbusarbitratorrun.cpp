// The run of a station runner: start sequence, start barrier, poll loop and
// end sequence.
#include "fipbusarbitratordevice.h"

#include "runnercolumns.h"
#include "runnertext.h"
#include "stationcells.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <cstring>

using namespace RunnerColumn;

namespace {

constexpr QDX_ERROR_CODE UsbNoAnswer = 0x30100009;

// Board kind text of a station's binding to the network core's device type.
qint32 deviceTypeCode(const QString& kind)
{
    static const QStringList pciKinds = {
        QStringLiteral("PCI"),          QStringLiteral("PCIe"),          QStringLiteral("PCI/104"),
        QStringLiteral("PCIe/104"),     QStringLiteral("PXI"),           QStringLiteral("PXIe"),
        QStringLiteral("mPCIe"),        QStringLiteral("cPCI"),          QStringLiteral("PCI Optical"),
        QStringLiteral("PCIe Optical"), QStringLiteral("PCI/104 Optical"), QStringLiteral("PCIe/104 Optical"),
        QStringLiteral("PXI Optical"),  QStringLiteral("PXIe Optical"),  QStringLiteral("mPCIe Optical"),
        QStringLiteral("cPCI Optical")};
    if (pciKinds.contains(kind))
        return 1;
    if (kind == QLatin1String("USB"))
        return 2;
    return 3;
}

QString hex8(QDX_ERROR_CODE code)
{
    return QString::asprintf("0x%08X", code);
}

QString failureText(QDX_ERROR_CODE code)
{
    return code == UsbNoAnswer ? QStringLiteral("The USB device did not respond to the last request.")
                               : QString::fromLocal8Bit(buskern_get_error_str(code));
}

}  // namespace

void FipBusArbitratorDevice::bkgdThread()
{
    const bool started = startSequence();
    if (started)
        loop();
    endSequence(started);
}

bool FipBusArbitratorDevice::startSequence()
{
    const int station = StationCells::StationRow;
    m_run = Run();
    m_startOutcome = StartOutcome();
    m_run.stationName = m_cells->read(station, Object).toString();
    m_run.deviceType = deviceTypeCode(m_cells->read(station, DeviceType).toString());
    m_run.deviceIndex = static_cast<quint8>(m_cells->read(station, DeviceIndex).toUInt());
    m_run.baPresence = m_cells->read(station, BaPresence).toBool();
    m_run.stationFilePath = m_cells->read(station, FilePath).toString();
    std::memset(&m_run.callbacks, 0, sizeof m_run.callbacks);
    std::memset(&m_run.current, 0, sizeof m_run.current);
    std::memset(&m_run.previous, 0, sizeof m_run.previous);
    isNetworkInit = false;
    deviceCoStepPassed = false;
    startEnded = false;

    loadLiveDataContext();
    for (int i = 0; i < m_cells->variableCount(); ++i) {
        QElapsedTimer timer;
        timer.start();
        m_run.variableTimers.append(timer);
    }

    {
        QMutexLocker lock(sharedMutex);
        m_run.handle = buskern_device_open(m_run.deviceType, m_run.deviceIndex, &m_run.result);
    }
    if (m_run.result == 0) {
        isConnected = true;
        const QByteArray path = m_run.stationFilePath.toLocal8Bit();
        QMutexLocker lock(sharedMutex);
        fillCallbacks(&m_run.callbacks, this);
        m_run.result = buskern_init_network(m_run.handle, 0, path.constData(), &m_run.callbacks);
        if (m_run.result != 0)
            m_startOutcome.fileLine = buskern_get_station_file_line();
    }
    if (m_run.result == 0) {
        isNetworkInit = true;
        QMutexLocker lock(sharedMutex);
        m_run.result = buskern_start_network(m_run.handle);
    }
    if (m_run.result == 0)
        isProcessing = true;
    if (m_run.result == 0) {
        QDir().mkpath(fileReceptionDir);
        const QString reception = QDir(fileReceptionDir).exists() ? fileReceptionDir + QLatin1Char('/') : QString();
        m_run.result = buskern_set_file_reception_dir_path(m_run.handle, reception.toLocal8Bit().constData());
        debugLine(QStringLiteral(" - File Reception - Directory path: ") + reception);
        if (m_run.result != 0)
            debugLine(QStringLiteral(" - File Reception - return :") + hex8(m_run.result));
    }

    m_startOutcome.code = m_run.result;
    m_startOutcome.deviceType = m_run.deviceType;
    m_startOutcome.stationFile = m_run.stationFilePath;
    waitAtStartBarrier();

    // A runner told to stop while it waited starts nothing.
    if (m_run.baPresence && m_run.result == 0 && isProcessing)
        startArbiter();
    debugLine(QStringLiteral(" - START - return :") + hex8(m_run.result));
    qDebug() << "[FERROSCOPE] " << m_run.stationName << " - INFO  - device type :" << m_run.deviceType
             << " - device index :" << m_run.deviceIndex << " - is connected :" << isConnected
             << " - is network init :" << isNetworkInit << " - is processing :" << bool(isProcessing)
             << " - is ba running :" << isBaRunning;
    if (isConnected)
        buskern_set_medium_cmd(m_run.handle, 0x10);
    startEnded = true;
    return m_run.result == 0;
}

// The arbiter's failure joins the start's outcome, which the connection road
// reads once startEnded holds: it names the station with its board.
void FipBusArbitratorDevice::startArbiter()
{
    m_run.result = buskern_start_ba(m_run.handle, currentMacrocycle);
    if (m_run.result == 0) {
        isBaRunning = true;
        return;
    }
    m_startOutcome.code = m_run.result;
    m_startOutcome.stage = StartOutcome::Stage::Arbiter;
}

// Every runner opens its board and loads its station, then waits here until
// the main window has seen all of them do so. The flag is set under the mutex
// and the wait tests a release count, so a release given before this runner
// reached its wait is not lost.
void FipBusArbitratorDevice::waitAtStartBarrier()
{
    QMutexLocker lock(sharedMutex);
    deviceCoStepPassed = true;
    debugLine(QStringLiteral(" - Waiting for the start ..."));
    const quint64 releases = barrierReleases(sharedWaitCondition);
    while (barrierReleases(sharedWaitCondition) == releases && !m_stopAtBarrier)
        sharedWaitCondition->wait(sharedMutex);
    // A stop asked before this runner set its running flag would otherwise
    // be lost to that flag, and the loop would run until the next stop.
    if (m_stopAtBarrier)
        isProcessing = false;
}

void FipBusArbitratorDevice::loop()
{
    emit processingStarted();
    m_run.mediumTimer.start();
    while (isProcessing) {
        exchangeStep();
        if (m_run.loopEnded)
            break;
        supervisionStep();
        if (m_run.loopEnded)
            break;
        QThread::msleep(1);
        refreshmentCheck();
        QThread::msleep(1);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Told at once, not after the end sequence's pause: the window shows
    // the loss while the runner releases what is left of its board.
    if (m_run.linkFailure != 0) {
        debugLine(QStringLiteral(" - Link to the board lost: ") + hex8(m_run.linkFailure));
        endTransfersOfLostLink();
        emit linkLost(stationIdx, failureText(m_run.linkFailure));
    }
}

void FipBusArbitratorDevice::endSequence(bool loopRan)
{
    if (loopRan) {
        QThread::msleep(1000);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        emit processingStopped();
    }
    // A loop failure is reported even when a later call of its last
    // iteration succeeded.
    const QDX_ERROR_CODE report = loopRan && m_run.firstLoopError != 0 ? m_run.firstLoopError : m_run.result;
    if (report != 0) {
        debugLine(QStringLiteral(" - PROCESS - return  : ") + hex8(report));
        // A lost link has been told already, and so has a start that failed
        // before the barrier: the connection road names it with its board.
        const bool told = loopRan ? m_run.linkFailure != 0 : m_startOutcome.code != 0;
        if (!told)
            emit reportMessage(m_run.stationName, failureText(report));
    }
    releaseBoard();
    unloadLiveDataContext();
    for (int column = Ch1Active; column <= Ch2WatchdogError; ++column)
        m_cells->write(StationCells::StationRow, column, false);
    debugLine(QStringLiteral(" - STOP - return : ") + hex8(report));
}

// The release order matters to the board: the arbiter stops first, then the
// network, then the session closes.
void FipBusArbitratorDevice::releaseBoard()
{
    if (isConnected) {
        if (isNetworkInit) {
            if (isBaRunning) {
                buskern_stop_ba(m_run.handle);
                m_cells->write(StationCells::StationRow, BaStatusCode, QString::asprintf("0x%4.4x", 0));
                m_cells->write(StationCells::StationRow, BaStatus, m_cells->baStatusText(0));
                isBaRunning = false;
            }
            buskern_stop_network(m_run.handle);
            isNetworkInit = false;
        }
        buskern_device_close(m_run.handle);
        m_run.handle = nullptr;
        isConnected = false;
        isProcessing = false;
    } else {
        isBaRunning = false;
        isProcessing = false;
    }
}
