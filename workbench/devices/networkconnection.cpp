/*
 * Carries a design from the model to live station runners. It writes the station files, binds
 * stations to detected boards, and starts or stops a StationRunnerGroup whose runners use the
 * fixed array of threads. Both roads and both binding commands check m_busy first, and BusyRoad
 * keeps it set through the whole of a road, including the group's waits; the binding commands also
 * refuse while m_connected is set. A connection first stops runners left from before, then writes
 * the files, starts one runner per bound station and keeps the failures for startFailures.
 */
#include "networkconnection.h"

#include "devicebinding.h"
#include "fipbusarbitratordevice.h"
#include "maindthost.h"
#include "maindtmodel.h"
#include "runnercolumns.h"
#include "stationrunnergroup.h"

#include <QDir>
#include <QFile>
#include <QPersistentModelIndex>
#include <QVector>

#include <algorithm>
#include <cstring>

namespace {

// These are the columns of a station row: the presence flag that makes a station bound, and the
// binding text that names its board.
constexpr int DevicePresence = 70;
constexpr int FipDevice = 107;

// Marks a road under way for as long as it lives.
class BusyRoad
{
public:
    // Setting the flag on construction and clearing it on destruction leaves m_busy false on every
    // return path of a road. Copying is deleted, so only one object clears it.
    explicit BusyRoad(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyRoad() { m_busy = false; }
    BusyRoad(const BusyRoad&) = delete;
    BusyRoad& operator=(const BusyRoad&) = delete;

private:
    bool& m_busy;
};

QVariant cellOf(const QModelIndex& station, int column)
{
    return station.sibling(station.row(), column).data();
}

// The rows from the root down to the item.
QVector<int> rowPath(QModelIndex index)
{
    QVector<int> path;
    for (; index.isValid(); index = index.parent())
        path.prepend(index.row());
    return path;
}

// The items in the order of the tree, as the design views show them.
QList<QModelIndex> inDesignOrder(QList<QModelIndex> items)
{
    // QVector compares lexicographically, which gives depth-first order. Path (0,2) sorts before
    // (1,0), and a parent (0) sorts before its child (0,1) because a prefix is smaller.
    std::sort(items.begin(), items.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return rowPath(a) < rowPath(b); });
    return items;
}

}  // namespace

// m_threads is declared before m_group, so its data pointer is already valid when the group is
// built here over RunnerSlots threads.
NetworkConnection::NetworkConnection(MainDTModel* model, MainDTHost* host, QMutex* deviceMutex,
                                     QWaitCondition* startCondition, QObject* parent)
    : QObject(parent), m_model(model), m_host(host),
      m_group(std::make_unique<StationRunnerGroup>(model, deviceMutex, startCondition, m_threads.data(),
                                                   RunnerSlots))
{
}

NetworkConnection::~NetworkConnection()
{
    // The group goes first, so its runners are joined before their threads are quit and waited
    // for.
    m_group.reset();  // its destructor joins without bound
    // A pool thread started by someone else must not be destroyed running.
    for (QThread& thread : m_threads) {
        thread.quit();
        thread.wait();
    }
}

void NetworkConnection::setBounds(int stepMs, int joinMs, int graceMs)
{
    m_stepBoundMs = stepMs;
    m_joinBoundMs = joinMs;
    m_graceMs = graceMs;
}

int NetworkConnection::runnerCount() const
{
    return m_group->runners().size();
}

FipBusArbitratorDevice* NetworkConnection::runner(int slot) const
{
    return m_group->runners().value(slot);
}

NetworkConnection::Build NetworkConnection::writeStationFiles(const QString& directory, const AskClean& askClean)
{
    if (m_busy)
        return Build::Busy;
    // A design without stations returns before any prompt or deletion.
    if (m_model->getClassTypeIndexes(MainDTModel::Station, QModelIndex()).isEmpty())
        return Build::NoStation;
    // Without askClean, old files stay and the new ones are written beside them.
    if (askClean) {
        const QStringList old = QDir(directory).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::NoSort);
        if (!old.isEmpty()) {
            if (!askClean(directory))
                return Build::Declined;
            for (const QString& name : old)
                QFile::remove(directory + QLatin1Char('/') + name);
        }
    }
    // An older file of the same name would otherwise be loaded in silence.
    return m_model->generateStationXML(directory) ? Build::Written : Build::WriteFailed;
}

QList<QModelIndex> NetworkConnection::boundStations() const
{
    QList<QModelIndex> bound;
    // The order is the model's station list, which connectNetwork pairs with runner slots by
    // position.
    for (const QModelIndex& station : m_model->getStationIndexes())
        if (cellOf(station, DevicePresence).toBool())
            bound << station;
    return bound;
}

QList<QModelIndex> NetworkConnection::attachedStations() const
{
    QList<QModelIndex> attached;
    for (const QModelIndex& station : inDesignOrder(m_model->getStationIndexes())) {
        const QString text = cellOf(station, FipDevice).toString();
        // An empty cell and the unbound marker both mean no board.
        if (!text.isEmpty() && text != DeviceBinding::unboundText())
            attached << station;
    }
    return attached;
}

bool NetworkConnection::stationLessThan(const QModelIndex& a, const QModelIndex& b)
{
    bool okA = false;
    bool okB = false;
    const unsigned addressA = cellOf(a, RunnerColumn::StationAddress).toUInt(&okA);
    const unsigned addressB = cellOf(b, RunnerColumn::StationAddress).toUInt(&okB);
    // A compare can be true only when both address cells parse as unsigned, and only the low eight
    // bits of each address are compared.
    return okA && okB && quint8(addressA) < quint8(addressB);
}

DesignBoard NetworkConnection::designBoard(const FIP_ARBITERCONF& board)
{
    DesignBoard design;
    design.deviceType = static_cast<quint32>(board.device.device_type);
    design.deviceIndex = board.device.device_index;
    design.productNumber = board.device.product_number;
    std::memcpy(design.version, board.device.device_version, sizeof design.version);
    design.speed = board.device.fip_speed;
    design.impedance = board.device.fip_impedance;
    // The record's last two bytes: the card's sub-system identifier.
    std::memcpy(&design.subSystemId, board.device.reserved, sizeof design.subSystemId);
    design.ledColor = board.led;
    return design;
}

QList<DesignBoard> NetworkConnection::freeBoards(const QList<DesignBoard>& boards) const
{
    // A board is taken when some station's type text and device index equal the kind text and
    // index this board would get. The speed text must match the design's exactly.
    const QMap<unsigned short, QString> kinds = m_host->getDeviceSubSysIdMap();
    const QMap<unsigned char, QString> speeds = m_host->getDeviceSpeedMap();
    const QString networkSpeed = m_model->getNetworkSpeed();
    QList<QPair<QString, quint8>> taken;
    for (const QModelIndex& station : m_model->getStationIndexes())
        taken.append({cellOf(station, RunnerColumn::DeviceType).toString(),
                      quint8(cellOf(station, RunnerColumn::DeviceIndex).toUInt())});
    QList<DesignBoard> free;
    for (const DesignBoard& board : boards) {
        if (DeviceBinding::speedText(board, speeds) != networkSpeed)
            continue;
        if (board.deviceType != 1 && board.deviceType != 2)
            continue;
        if (!taken.contains({DeviceBinding::kindText(board, kinds), board.deviceIndex}))
            free.append(board);
    }
    return free;
}

bool NetworkConnection::writeBinding(const QModelIndex& station, const QString& text)
{
    return m_model->setDataWithoutControl(station.sibling(station.row(), FipDevice), text, Qt::EditRole);
}

bool NetworkConnection::autoBind(int* bound)
{
    if (bound)
        *bound = 0;
    if (m_busy || m_connected)
        return false;
    // Sorting by design order first, then stable-sorting by address, keeps stations with equal
    // addresses in their design order.
    QList<QModelIndex> stations = inDesignOrder(m_model->getStationIndexes());
    std::stable_sort(stations.begin(), stations.end(), &NetworkConnection::stationLessThan);
    // Persistent indexes keep pointing at the same stations while unbindAll and writeBinding
    // change model data.
    const QList<QPersistentModelIndex> sorted(stations.begin(), stations.end());
    unbindAll();
    for (const QPersistentModelIndex& station : sorted) {
        // The free list is rebuilt for each station, so it reads the station cells as the previous
        // binding left them. The loop stops at the first station for which no board is free.
        const QList<DesignBoard> free = freeBoards(m_host->getCadriloList());
        if (free.isEmpty())
            break;
        if (writeBinding(station, DeviceBinding::bindingText(free.first(), m_host->getDeviceSubSysIdMap(),
                                                            m_host->getDeviceSpeedMap())) &&
            bound)
            ++*bound;
    }
    // True means the command ran, even when no board was bound.
    return true;
}

bool NetworkConnection::unbindAll()
{
    if (m_busy || m_connected)
        return false;
    const QList<QModelIndex> stations = m_model->getStationIndexes();
    const QList<QPersistentModelIndex> persistent(stations.begin(), stations.end());
    for (const QPersistentModelIndex& station : persistent)
        writeBinding(station, DeviceBinding::unboundText());
    return true;
}

QStringList NetworkConnection::names(const QList<QModelIndex>& stations) const
{
    QStringList list;
    for (const QModelIndex& station : stations)
        list << cellOf(station, RunnerColumn::Object).toString();
    return list;
}

NetworkConnection::Road NetworkConnection::connectNetwork(const QString& workingDir, const QString& receptionDir,
                                                          const PrepareRunner& prepare)
{
    if (m_busy || m_connected)
        return Road::Busy;
    BusyRoad road(m_busy);
    m_startFailures.clear();
    StationRunnerGroup::Bounds bounds;
    bounds.joinMs = 0;
    m_group->setBounds(bounds);
    // Earlier runners are stopped with joinMs set to 0. Any runner that stop() still returns ends
    // this road as StillStopping, before any file is written.
    if (!m_group->isEmpty() && !m_group->stop().isEmpty())
        return Road::StillStopping;

    // The start serves events: the stations are held by persistent indexes.
    const QList<QModelIndex> bound = boundStations();
    const QList<QPersistentModelIndex> stations(bound.begin(), bound.end());
    if (stations.isEmpty())
        return Road::NoBoundStation;
    if (m_model->generateStationXML(workingDir) == false) {
        emit stationFilesNotWritten(workingDir);
        return Road::FilesNotWritten;
    }
    emit runnersStarting();

    // The step and grace bounds are set only for the start; each stop sets its own Bounds with
    // joinMs.
    bounds.stepMs = m_stepBoundMs;
    bounds.graceMs = m_graceMs;
    m_group->setBounds(bounds);
    // start returns positions in bound, and so in stations, of the runners that missed the step
    // bound.
    const QList<int> stuck = m_group->start(bound, receptionDir, prepare);
    m_startFailures = failedStarts(stations, stuck);
    if (!stuck.isEmpty()) {
        QList<QModelIndex> late;
        for (int position : stuck)
            late << stations.at(position);
        emit stationsStuck(names(late));
    }
    // Stuck and failing runners are counted together. With 3 bound stations, 1 stuck and 1 with a
    // nonzero code, 2 of 3 failed and the road still ends Connected.
    if (m_startFailures.size() == stations.size()) {
        stopAfterFailedStart();
        return Road::NoStationStarted;
    }
    m_connected = true;
    return Road::Connected;
}

QList<NetworkConnection::StartFailure> NetworkConnection::failedStarts(const QList<QPersistentModelIndex>& stations,
                                                                       const QList<int>& stuck) const
{
    QList<StartFailure> failed;
    const QList<FipBusArbitratorDevice*> runners = m_group->runners();
    // Runner i belongs to station i, and the loop stops at the shorter of the two lists.
    for (int i = 0; i < runners.size() && i < stations.size(); ++i) {
        // A late runner may still be writing its outcome: it is not read.
        StartOutcome late;
        late.stage = StartOutcome::Stage::Late;
        const StartOutcome outcome = stuck.contains(i) ? late : runners.at(i)->startOutcome();
        if (stuck.contains(i) || outcome.code != 0)
            failed.append({stations.at(i), outcome});
    }
    return failed;
}

// Nothing runs: the runners, released without a started network, only give
// their boards back, and the road ends disconnected.
void NetworkConnection::stopAfterFailedStart()
{
    StationRunnerGroup::Bounds bounds;
    bounds.joinMs = m_joinBoundMs;
    m_group->setBounds(bounds);
    const QList<QModelIndex> running = m_group->stop();
    if (!running.isEmpty())
        emit stationsNotStopped(names(running));
}

NetworkConnection::Road NetworkConnection::disconnectNetwork()
{
    // Only a road under way blocks this. It runs even when not connected and stops any runners
    // left over.
    if (m_busy)
        return Road::Busy;
    BusyRoad road(m_busy);
    StationRunnerGroup::Bounds bounds;
    bounds.joinMs = m_joinBoundMs;
    m_group->setBounds(bounds);
    const QList<QModelIndex> running = m_group->stop();
    // m_connected is cleared even when some runners did not end; runnerCount still counts those
    // runners.
    m_connected = false;
    if (!running.isEmpty())
        emit stationsNotStopped(names(running));
    return Road::Disconnected;
}
