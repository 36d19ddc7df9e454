// The list of attached FIP boards: the listing at start-up, the reports of
// the detection worker, and the board views the design model reads.
#include "FS.h"

#include "QdxDeviceAccess.h"
#include "maindtmodel.h"
#ifdef FS_BOARD_DETECTION
#include "qdxdevicesdetection.h"
#endif

#include <QCoreApplication>
#include <QMutexLocker>

#include <cstring>

namespace {

// Design columns of a Station that name the board it is bound to.
constexpr int kDeviceTypeColumn = 72;
constexpr int kDeviceIndexColumn = 73;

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

DesignBoard toDesignBoard(const FIP_ARBITERCONF& board)
{
    DesignBoard design;
    design.deviceType = static_cast<quint32>(board.device.device_type);
    design.deviceIndex = board.device.device_index;
    design.productNumber = board.device.product_number;
    std::memcpy(design.version, board.device.device_version, sizeof design.version);
    design.speed = board.device.fip_speed;
    design.impedance = board.device.fip_impedance;
    std::memcpy(&design.subSystemId, board.device.reserved, sizeof design.subSystemId);
    design.ledColor = board.led;
    return design;
}

} // namespace

QList<FIP_ARBITERCONF> FS::updateCadrilosList()
{
    FIP_DEVICECONF devices[HWX_MAX_DEVICES] = {};
    uint8_t count = 0;
    {
        QMutexLocker lock(&deviceMutex);
        if (HWX_GET_DEVICES_LIST(devices, &count) != 0)
            count = 0;
    }
    cadriloList.clear();
    for (uint8_t i = 0; i < count && i < HWX_MAX_DEVICES; ++i) {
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
        boards.append(toDesignBoard(board));
    return boards;
}

// The boards at the design's speed that no Station is bound to.
QList<DesignBoard> FS::getCadriloNotAttachedList() const
{
    const QString networkSpeed = mainDTModel->getNetworkSpeed();
    QList<QPair<QString, quint8>> bound;
    for (const QModelIndex& station : mainDTModel->getStationIndexes()) {
        const QString kind = station.sibling(station.row(), kDeviceTypeColumn).data().toString();
        const quint8 index =
            static_cast<quint8>(station.sibling(station.row(), kDeviceIndexColumn).data().toUInt() & 0xFF);
        bound.append({kind, index});
    }
    QList<DesignBoard> free;
    for (const DesignBoard& board : getCadriloList()) {
        const QString speedText = deviceSpeedMap.value(static_cast<quint8>(board.speed & 0xFF), tr("Unknown"));
        if (speedText != networkSpeed || (board.deviceType != 1 && board.deviceType != 2))
            continue;
        const QString kind =
            board.deviceType == 2 ? tr("USB") : deviceSubSysIdMap.value(board.subSystemId, tr("Unknown"));
        if (!bound.contains({kind, board.deviceIndex}))
            free.append(board);
    }
    return free;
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

QMap<quint8, stComInfo> FS::updateOrvigilList()
{
    // Local watcher boards are listed by the capture code.
    return {};
}
