/*
 * Implements the station runner's set-up, command slots, received-message history, live-data reset
 * and file transfer callbacks. Each command slot first checks, through the StationCells copy, that
 * the command names this runner's station, then only records a pending flag, value or index for
 * the runner's thread to act on. The network core reaches the two file callbacks through
 * trampolines that get the runner back from the callback block's user data; they find the message
 * row from the transfer's addresses and write its transfer cells. Loop results pass through
 * storeLoopResult, which keeps the first failure and ends the loop on a lost link. Start barrier
 * releases are counted per wait condition in one process-wide table.
 */
#include "fipbusarbitratordevice.h"

#include "designvalue.h"
#include "maindtmodel.h"
#include "runnercolumns.h"
#include "runnertext.h"
#include "stationcells.h"

#include <QDebug>
#include <QHash>
#include <QMessageBox>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <cstring>
#include <mutex>

using namespace RunnerColumn;

namespace {

// Turns the network core's C callback back into a call on the runner stored as user data by
// fillCallbacks; the handle is passed by address because the member takes a pointer.
void CallbackProgression(buskern_device_handle handle, quint8 direction, quint16 destinationId,
                         quint8 destinationSegment, quint16 sourceId, quint8 sourceSegment, quint32 currentPacket,
                         quint32 totalPackets, double seconds, void* user)
{
    static_cast<FipBusArbitratorDevice*>(user)->fileProgression(&handle, direction, destinationId,
                                                                destinationSegment, sourceId, sourceSegment,
                                                                currentPacket, totalPackets, seconds);
}

// Same for a transfer's end; path may be null, which fileCompletion turns into empty text.
void CallbackCompletion(buskern_device_handle handle, quint8 direction, quint16 destinationId,
                        quint8 destinationSegment, quint16 sourceId, quint8 sourceSegment, quint32 report,
                        double seconds, char* path, void* user)
{
    static_cast<FipBusArbitratorDevice*>(user)->fileCompletion(&handle, direction, destinationId,
                                                               destinationSegment, sourceId, sourceSegment, report,
                                                               seconds, path);
}

}  // namespace

namespace {

// Start barrier releases, counted per wait condition. The table is shared by
// every mutex and wait-condition pair, so it has a lock of its own: pairs of
// two windows (or two tests) never touch it under the same mutex.
std::mutex g_releasesMutex;
// Keyed by the wait condition's address; a condition that was never released reads 0 through
// value().
QHash<const QWaitCondition*, quint64> g_releases;

}  // namespace

// The number of wakeAllStations calls made on this wait condition, 0 before the first.
quint64 FipBusArbitratorDevice::barrierReleases(const QWaitCondition* waitCondition)
{
    std::lock_guard<std::mutex> lock(g_releasesMutex);
    return g_releases.value(waitCondition);
}

void FipBusArbitratorDevice::countBarrierRelease(const QWaitCondition* waitCondition)
{
    std::lock_guard<std::mutex> lock(g_releasesMutex);
    // operator[] inserts a 0 entry on the first release, so the first count stored is 1.
    ++g_releases[waitCondition];
}

void FipBusArbitratorDevice::fillCallbacks(FIP_CALLBACKS* block, FipBusArbitratorDevice* runner)
{
    // Zeroing first leaves every pointer and field of the block other than the three set below
    // null or zero.
    std::memset(block, 0, sizeof *block);
    block->cb_file_completion = CallbackCompletion;
    block->cb_file_progression = CallbackProgression;
    // The two trampolines cast user_data back to a runner, so the block must not be used after
    // this runner is gone.
    block->user_data = runner;
}

// msgIdxList is taken once here, from the model's message indexes of the station; rgbColorNames
// maps the LED colour values 0 to 7 to their names, each with a leading space.
FipBusArbitratorDevice::FipBusArbitratorDevice(MainDTModel* model, const QModelIndex& station,
                                               const QString& fileReceptionDir, QMutex* mutex,
                                               QWaitCondition* waitCondition, QObject* parent)
    : QObject(parent),
      sharedMutex(mutex),
      sharedWaitCondition(waitCondition),
      model(model),
      stationIdx(station),
      msgIdxList(model->getMessageIndexes(station)),
      fileReceptionDir(fileReceptionDir),
      rgbColorNames({{0, QStringLiteral(" Black")},
                     {1, QStringLiteral(" Blue")},
                     {2, QStringLiteral(" Green")},
                     {3, QStringLiteral(" Cyan")},
                     {4, QStringLiteral(" Red")},
                     {5, QStringLiteral(" Magenta")},
                     {6, QStringLiteral(" Yellow")},
                     {7, QStringLiteral(" White")}}),
      // The copy stays on this (the model's) thread when the runner moves.
      m_cells(new StationCells(model, station))
{
    // Run gives these three C structs no initialiser, so they are zeroed here, before any run.
    std::memset(&m_run.callbacks, 0, sizeof m_run.callbacks);
    std::memset(&m_run.current, 0, sizeof m_run.current);
    std::memset(&m_run.previous, 0, sizeof m_run.previous);
}

FipBusArbitratorDevice::~FipBusArbitratorDevice() = default;

void FipBusArbitratorDevice::registerMetaTypes()
{
    qRegisterMetaType<LED_RGB_COLOR>("LED_RGB_COLOR");
    qRegisterMetaType<QList<quint16>>("QList<quint16>");
    qRegisterMetaType<QList<quint8>>("QList<quint8>");
    qRegisterMetaType<quint8>("quint8");
    qRegisterMetaType<quint16>("quint16");
    qRegisterMetaType<QModelIndex>("QModelIndex");
}

void FipBusArbitratorDevice::wakeAllStations(QMutex* mutex, QWaitCondition* waitCondition)
{
    QMutexLocker lock(mutex);
    qDebug() << "[FERROSCOPE] Main Process - Wake All !!";
    // The release is counted while the shared mutex is held and before the wake, so a runner that
    // reads the count under that mutex sees it no later than the wake itself.
    countBarrierRelease(waitCondition);
    waitCondition->wakeAll();
}

void FipBusArbitratorDevice::attachThread(QThread& thread)
{
    // bkgdThread runs in the thread the runner lives in when started fires, which is the new
    // thread once the runner has been moved there.
    connect(&thread, &QThread::started, this, &FipBusArbitratorDevice::bkgdThread);
}

void FipBusArbitratorDevice::stopProcessing()
{
    // isProcessing is atomic, so the runner's thread sees the stop without the mutex; the mutex is
    // taken only for the barrier flag and the wake.
    isProcessing = false;
    // A runner still held at the start barrier is let go too: it wakes, sees
    // the stop and releases its board without running.
    QMutexLocker lock(sharedMutex);
    m_stopAtBarrier = true;
    sharedWaitCondition->wakeAll();
}

bool FipBusArbitratorDevice::isDeviceCoStepPassed() const
{
    return deviceCoStepPassed;
}

// --- commands ---

bool FipBusArbitratorDevice::isForThisStation(const QModelIndex& currentStationIdx) const
{
    // Station addresses are unique in a design, so the station whose address
    // the command names is the command's own row.
    return m_cells->rowOf(currentStationIdx) == StationCells::StationRow;
}

void FipBusArbitratorDevice::onRgbColorCmdChanged(const QModelIndex& currentStationIdx, LED_RGB_COLOR led)
{
    // A command naming another station is dropped; a new colour replaces one not yet sent.
    if (!isForThisStation(currentStationIdx))
        return;
    rgbColor = led;
    rgbColorCmdToTreat = true;
}

void FipBusArbitratorDevice::onBaCmdClicked(const QModelIndex& currentStationIdx, int type)
{
    if (!isForThisStation(currentStationIdx))
        return;
    // Type 0 is start, 1 continue, 2 change macrocycle, 3 stop; any other value is ignored.
    switch (type) {
    case 0: baStartCmdToTreat = true; break;
    case 1: baContinueCmdToTreat = true; break;
    case 2: baChangeMacrocycleCmdToTreat = true; break;
    case 3: baStopCmdToTreat = true; break;
    default: break;
    }
}

void FipBusArbitratorDevice::onSendMsgCmdClicked(const QModelIndex& currentStationIdx,
                                                 const QModelIndex& currentMsgIdx)
{
    // A message index still pending is replaced, so only the latest click is kept.
    if (isForThisStation(currentStationIdx))
        msgIdxToSend = currentMsgIdx;
}

void FipBusArbitratorDevice::onSendMediumCmdClicked(const QModelIndex& currentStationIdx, quint16 command)
{
    if (!isForThisStation(currentStationIdx))
        return;
    mediumCmdToTreat = true;
    // The command value overwrites the previous one; until the first command it keeps the default
    // set in the header.
    fieldualCmd = command;
}

void FipBusArbitratorDevice::onSendAperiodicListCmdClicked(const QModelIndex& currentStationIdx,
                                                           QList<quint16> idList, quint8 mode)
{
    if (!isForThisStation(currentStationIdx))
        return;
    // No flag is set here: the list and mode alone carry the command, and a later click replaces
    // both.
    aperiodicIdList = idList;
    aperiodicMode = mode;
}

void FipBusArbitratorDevice::onPurgeAperiodicListCmdClicked(const QModelIndex& currentStationIdx, quint8 mode)
{
    if (!isForThisStation(currentStationIdx))
        return;
    // The purge shares aperiodicMode with the send-list command, so the later of the two sets the
    // mode.
    purgeAperiodicListCmdToTreat = true;
    aperiodicMode = mode;
}

void FipBusArbitratorDevice::onPurgeMsgCmdClicked(const QModelIndex& currentStationIdx, quint8 channel)
{
    if (!isForThisStation(currentStationIdx))
        return;
    purgeMsgCmdToTreat = true;
    purgeMsgChannel = channel;
}

void FipBusArbitratorDevice::onEraseMsgCmdClicked(const QModelIndex& currentStationIdx,
                                                  const QModelIndex& currentInputMessageIdx)
{
    if (isForThisStation(currentStationIdx))
        msgReceivedMap[currentInputMessageIdx] = {};
}

void FipBusArbitratorDevice::onMsgHistoricCmdClicked(const QModelIndex& currentStationIdx,
                                                     const QModelIndex& currentInputMessageIdx, quint16 msgId)
{
    if (!isForThisStation(currentStationIdx))
        return;
    const QList<QList<unsigned char>> history = getMsgReceivedList(currentInputMessageIdx);
    // msgId counts from 1: msgId 3 reads entry 2. An msgId of 0 gives position -1 and emits an
    // empty byte list, while an msgId past the history's end emits nothing.
    const int position = int(msgId) - 1;
    if (position >= history.size())
        return;
    const QList<unsigned char> entry = position >= 0 ? history.at(position) : QList<unsigned char>();
    // Copied byte by byte because the signal carries QList<quint8>, one of the types registered
    // for queued connections.
    QList<quint8> bytes;
    for (unsigned char byte : entry)
        bytes << byte;
    emit msgHistoric(currentInputMessageIdx, msgId, bytes);
}

void FipBusArbitratorDevice::onSendFileCmdClicked(const QModelIndex& currentStationIdx,
                                                  const QModelIndex& currentMsgIdx)
{
    if (isForThisStation(currentStationIdx))
        fileMsgIdxToSend = currentMsgIdx;
}

void FipBusArbitratorDevice::onAbortFileCmdClicked(const QModelIndex& currentStationIdx,
                                                   const QModelIndex& currentMsgIdx)
{
    if (isForThisStation(currentStationIdx))
        fileMsgIdxToAbort = currentMsgIdx;
}

void FipBusArbitratorDevice::onStationIsolationTreatment(const QModelIndex& currentStationIdx, int msgBoxRet)
{
    if (!isForThisStation(currentStationIdx))
        return;
    // Retry sets a retry for the runner's thread to perform; Abort clears the isolation report and
    // stops processing; any other button changes nothing.
    if (msgBoxRet == QMessageBox::Retry) {
        stationIsolationRetryToTreat = true;
    } else if (msgBoxRet == QMessageBox::Abort) {
        stationIsolationReported = false;
        isProcessing = false;
    }
}

// --- received messages ---

QList<QList<unsigned char>> FipBusArbitratorDevice::getMsgReceivedList(const QModelIndex& message) const
{
    // value() returns an empty list for a message with no entry, without inserting one.
    return msgReceivedMap.value(message);
}

QModelIndex FipBusArbitratorDevice::searchMsgIdx(quint8 direction, quint16 destinationId, quint8 destinationSegment,
                                                 quint16 sourceId, quint8 sourceSegment) const
{
    // Direction 1 is an emission and matches output messages, any other value matches input
    // messages, as the two branches of fileCompletion's log show.
    const quint8 wanted = direction == 1 ? MainDTModel::OutputMessage : MainDTModel::InputMessage;
    for (int i = 0; i < m_cells->messageCount(); ++i) {
        const int row = m_cells->messageRow(i);
        bool sourceOk = false;
        bool destinationOk = false;
        // Identifiers are parsed from the design's text; a row whose source or destination does
        // not parse never matches.
        const quint16 source = DesignValue::readIdentifier(m_cells->read(row, SourceId).toString(), &sourceOk);
        const quint16 destination = DesignValue::readIdentifier(m_cells->read(row, DestinationId).toString(), &destinationOk);
        const quint8 destSegment = static_cast<quint8>(m_cells->read(row, DestinationSegment).toUInt());
        const quint8 srcSegment = static_cast<quint8>(m_cells->read(row, SourceSegment).toUInt());
        const quint8 itemClass = static_cast<quint8>(m_cells->read(row, ClassType).toUInt());
        if (itemClass == wanted && sourceOk && destinationOk && destination == destinationId &&
            source == sourceId && destSegment == destinationSegment && srcSegment == sourceSegment)
            return m_cells->index(row);
    }
    // Invalid when no message row matches the class and all four addresses.
    return QModelIndex();
}

// --- live-data context ---

void FipBusArbitratorDevice::razLiveData()
{
    // Resets the pending colour and arbiter commands and the isolation state; pending message,
    // file, aperiodic and medium commands are left as they are.
    rgbColor = LED_RGB_COLOR(0);
    currentMacrocycle = 1;
    rgbColorCmdToTreat = false;
    baStartCmdToTreat = false;
    baContinueCmdToTreat = false;
    baChangeMacrocycleCmdToTreat = false;
    baStopCmdToTreat = false;
    stationIsolationReported = false;
    stationIsolationRetryToTreat = false;
    // The flags above are reset even without a station; the cells only with a valid station index.
    if (!stationIdx.isValid())
        return;
    for (int i = 0; i < m_cells->variableCount(); ++i) {
        const int row = m_cells->variableRow(i);
        m_cells->write(row, Refreshment, QVariant());
        m_cells->write(row, Promptness, QVariant());
        m_cells->write(row, ReportCode, QStringLiteral("  -  "));
    }
    for (int i = 0; i < m_cells->messageCount(); ++i) {
        const int row = m_cells->messageRow(i);
        // A row's transfer end is kept only when this run ended on a lost link; otherwise every
        // message row is reset, listed or not.
        const bool keepTransferEnd = m_run.linkFailure != 0 && m_run.keptTransferEnds.contains(row);
        if (!keepTransferEnd)
            m_cells->write(row, ReportCode, QStringLiteral("  -  "));
        if (m_cells->read(row, ClassType).toUInt() == MainDTModel::OutputMessage) {
            m_cells->write(row, MessagesSent, 0);
        } else {
            m_cells->write(row, MessagesReceived, 0);
            m_cells->write(row, MessagePosition, 0);
            msgReceivedMap[m_cells->index(row)] = {};
            // An enabled file reception with no path gets the reception directory plus a slash,
            // e.g. "/data/in" becomes "/data/in/".
            if (m_cells->read(row, FileTransferEnabled).toBool() &&
                m_cells->read(row, TransferPath).toString().isEmpty())
                m_cells->write(row, TransferPath, fileReceptionDir + QLatin1Char('/'));
        }
        // A kept row still has its counters and history cleared; only its transfer state, time and
        // packet counts stay.
        if (keepTransferEnd)
            continue;
        m_cells->write(row, TransferState, 0);
        m_cells->write(row, TransferTime, 0);
        m_cells->write(row, CurrentPacket, 0);
        m_cells->write(row, TotalPackets, 0);
    }
}

void FipBusArbitratorDevice::loadLiveDataContext()
{
    if (!stationIdx.isValid())
        return;
    for (int i = 0; i < m_cells->variableCount(); ++i) {
        const int row = m_cells->variableRow(i);
        if (m_cells->read(row, VariableDirection).toString() != QLatin1String("OUT"))
            continue;
        // Each produced variable's data cell is filled with one "00 " per byte: a length of 3
        // gives "00 00 00 ". The cast keeps only the low 8 bits of the length.
        const quint8 length = static_cast<quint8>(m_cells->read(row, VarOutLength).toUInt());
        m_cells->write(row, Data, QStringLiteral("00 ").repeated(length));
    }
    // The reset comes after the data cells are filled, so a loaded context starts from reset
    // counters and report codes.
    razLiveData();
}

void FipBusArbitratorDevice::unloadLiveDataContext()
{
    if (!stationIdx.isValid())
        return;
    // Live data is reset before the data cells of variables and messages are cleared.
    razLiveData();
    for (int i = 0; i < m_cells->variableCount(); ++i)
        m_cells->write(m_cells->variableRow(i), Data, QVariant());
    for (int i = 0; i < m_cells->messageCount(); ++i)
        m_cells->write(m_cells->messageRow(i), Data, QVariant());
}

// --- file transfer callbacks ---

void FipBusArbitratorDevice::fileProgression(buskern_device_handle*, quint8 direction, quint16 destinationId,
                                             quint8 destinationSegment, quint16 sourceId, quint8 sourceSegment,
                                             quint32 currentPacket, quint32 totalPackets, double seconds)
{
    const int row =
        m_cells->rowOf(searchMsgIdx(direction, destinationId, destinationSegment, sourceId, sourceSegment));
    if (row < 0)
        return;
    // Transfer state 1 marks a transfer in progress; fileCompletion writes 2 on success and 3 on
    // failure, and razLiveData writes 0.
    m_cells->write(row, TransferState, 1);
    m_cells->write(row, CurrentPacket, currentPacket);
    m_cells->write(row, TotalPackets, totalPackets);
    m_cells->write(row, TransferTime, seconds);
}

void FipBusArbitratorDevice::fileCompletion(buskern_device_handle*, quint8 direction, quint16 destinationId,
                                            quint8 destinationSegment, quint16 sourceId, quint8 sourceSegment,
                                            quint32 report, double seconds, char* path)
{
    const QModelIndex message = searchMsgIdx(direction, destinationId, destinationSegment, sourceId, sourceSegment);
    const int row = m_cells->rowOf(message);
    if (row < 0)
        return;
    // Ended by the lost link: the runner's own end after the loss, or a
    // chunk whose send failed on it (its report is the link's failure).
    if (m_run.endingLostTransfers || isLinkFailure(report))
        m_run.keptTransferEnds.insert(row);
    // The report code cell is written only when it does not already show this report as a readable
    // code, so a repeated equal report causes no model write.
    bool ok = false;
    const quint32 shown = RunnerText::readCode(m_cells->read(row, ReportCode).toString(), &ok);
    if (!ok || shown != report)
        m_cells->write(row, ReportCode, RunnerText::codeText(report));
    if (report == 0) {
        m_cells->write(row, TransferState, 2);
        // Direction 0 is a reception: only a received file is told in the status bar, with the
        // row's transfer path.
        if (direction == 0) {
            // The model's signal reaches the main window queued, whatever thread emits it.
            emit model->statusBarMessage(0, QStringLiteral("A file has been received in the following directory: ") +
                                                m_cells->read(row, TransferPath).toString());
        }
    } else {
        m_cells->write(row, TransferState, 3);
    }
    // A null path is logged as empty text.
    const QString pathText = QString::fromLocal8Bit(path ? path : "");
    const QString reportText = QString::fromLocal8Bit(buskern_get_error_str(report));
    if (direction == 1) {
        qDebug() << "[FERROSCOPE] [CALLBACK - FILE EMISSION END] - Input path: " << pathText
                 << " - Transfer duration " << seconds << " s - Report: " << reportText;
        // An emission's end frees the in-emission index, which allows the next file to be sent; a
        // reception's end clears the message's received history through the erase slot, whose
        // station check passes for this runner's own station.
        fileMsgIdxInEmission = QModelIndex();
    } else {
        qDebug() << "[FERROSCOPE] [CALLBACK - FILE RECEPTION END] - Output path: " << pathText
                 << " - Transfer duration " << seconds << " s - Report: " << reportText;
        onEraseMsgCmdClicked(stationIdx, message);
    }
}

// --- debug output and results ---

QString FipBusArbitratorDevice::debugPrefix() const
{
    // The station name of the current run, empty before the first run has set it.
    return m_run.stationName;
}

void FipBusArbitratorDevice::debugLine(const QString& text) const
{
    qDebug() << "[FERROSCOPE] " << debugPrefix() << text;
}

// The card library's own failures, of its client and of every transport:
// the board can no longer be reached (0x3010xxxx).
bool FipBusArbitratorDevice::isLinkFailure(QDX_ERROR_CODE code)
{
    // Only the top 16 bits are compared; the low 16 bits may hold any value.
    return (code & 0xFFFF0000u) == 0x30100000u;
}

// A lost link fails every later call the same way: the loop ends at once.
void FipBusArbitratorDevice::storeLoopResult(QDX_ERROR_CODE code)
{
    m_run.result = code;
    // Only the first failure of a run is kept, so a later success or a later failure leaves it as
    // it was.
    if (code != 0 && m_run.firstLoopError == 0)
        m_run.firstLoopError = code;
    // Only the first link failure is recorded, and it ends the loop; later link failures change
    // only result.
    if (isLinkFailure(code) && m_run.linkFailure == 0) {
        m_run.linkFailure = code;
        m_run.loopEnded = true;
    }
}

bool FipBusArbitratorDevice::intoResult(QDX_ERROR_CODE code, const char* operation)
{
    // Stored for a success as well, so a success overwrites result but never firstLoopError.
    storeLoopResult(code);
    if (code == 0)
        return true;
    debugLine(QStringLiteral(" - ") + QLatin1String(operation) + QStringLiteral(" - ERROR: ") + RunnerText::hex(code) +
              QStringLiteral("h"));
    return false;
}
