// The list of attached FIP boards: the listing at start-up, the reports of
// the detection worker, and the board views the design model reads.
#include "FS.h"

#include "HLInterface.h"
#include "QdxDeviceAccess.h"
#include "maindtmodel.h"
#include "networkconnection.h"
#include "watcherports.h"
#ifdef FS_BOARD_DETECTION
#include "qdxdevicesdetection.h"
#endif

#include <QCoreApplication>
#include <QMutexLocker>

#include <cstring>
#include <vector>

namespace {

// Room of a board listing: as many records as its one-byte count can name.
constexpr int kListingRoom = 255;

// Reads a board's LED colour by opening it briefly; black when it does not open.
LED_RGB_COLOR readLedColour(const FIP_DEVICECONF& device)
{
    const int32_t handle = HWX_OPEN_DEVICE(device.device_type, device.device_index);
    if (handle < 0)
        return static_cast<LED_RGB_COLOR>(0);
    uint8_t led = 0;
    if (_HWX_GET_RGB_LED(device.device_type, handle, &led) != 0)
        led = 0;
    HWX_CLOSE_DEVICE(device.device_type, handle);
    // A PCI/PCIe board keeps the colour one bit up in its LED register.
    if (device.device_type == PCI_PCIE_TYPE)
        led >>= 1;
    return static_cast<LED_RGB_COLOR>(led & 7u);
}

} // namespace

QList<FIP_ARBITERCONF> FS::updateCadrilosList()
{
    FIP_DEVICECONF devices[kListingRoom] = {};
    uint8_t count = 0;
    {
        QMutexLocker lock(&deviceMutex);
        if (HWX_GET_DEVICES_LIST(devices, &count) != 0)
            count = 0;
    }
    cadriloList.clear();
    for (int i = 0; i < count && i < kListingRoom; ++i) {
        FIP_ARBITERCONF board{};
        board.device = devices[i];
        board.led = readLedColour(devices[i]);
        cadriloList.append(board);
    }
    return cadriloList;
}

void FS::onQdxDevicesDetectionUpdate(QList<FIP_ARBITERCONF> list)
{
    cadriloList = list;
}

QList<DesignBoard> FS::getCadriloList() const
{
    QList<DesignBoard> boards;
    for (const FIP_ARBITERCONF& board : cadriloList)
        boards.append(NetworkConnection::designBoard(board));
    return boards;
}

// The boards at the design's speed that no Station is bound to.
QList<DesignBoard> FS::getCadriloNotAttachedList() const
{
    return networkConnection ? networkConnection->freeBoards(getCadriloList()) : QList<DesignBoard>();
}

// The worker has no parent: it is moved to its own thread, and deleted once
// that thread has finished.
void FS::startDeviceDetection()
{
#ifdef FS_BOARD_DETECTION
    if (!seams.boardDetection)
        return;
    detectionWorker = new QdxDevicesDetection(&deviceMutex);
    detectionWorker->attachThread(detectionThread);
    detectionWorker->moveToThread(&detectionThread);
    connect(detectionWorker, &QdxDevicesDetection::devicesListUpdated, this, &FS::onQdxDevicesDetectionUpdate);
    detectionThread.start(QThread::InheritPriority);
#endif
}

// Cooperative stop: the worker's flag, the thread's loop, then a wait that
// keeps serving this thread's events (the worker's last report among them).
void FS::stopDeviceDetection()
{
    if (detectionThread.isRunning()) {
#ifdef FS_BOARD_DETECTION
        if (detectionWorker)
            detectionWorker->stopProcessing();
#endif
        detectionThread.quit();
        while (!detectionThread.wait(10))
            QCoreApplication::processEvents();
    }
#ifdef FS_BOARD_DETECTION
    if (detectionWorker) {
        disconnect(detectionWorker, &QdxDevicesDetection::devicesListUpdated, this,
                   &FS::onQdxDevicesDetectionUpdate);
        delete detectionWorker;
        detectionWorker = nullptr;
    }
#endif
}

// The free local watcher boards, for the watcher selection dialog. The port
// list is read under the board mutex, as the network core's board listings
// are: it opens the same USB bus.
QMap<quint8, stComInfo> FS::updateOrvigilList()
{
    std::vector<stComInfo> ports(HL_COM_INFO_LIST_MAX);
    uint8_t count = 0;
    {
        QMutexLocker lock(&deviceMutex);
        HLGetComInfoList(ports.data(), &count);
    }
    return WatcherPorts::freeWatchers(ports.data(), count);
}
