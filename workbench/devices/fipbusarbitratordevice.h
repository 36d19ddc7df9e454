#pragma once

#include "buskernapi.h"
#include "startoutcome.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class MainDTModel;
class QMutex;
class QThread;
class QWaitCondition;
class StationCells;

// The station runner: runs one designed station live on the FIP board it is
// bound to, on a thread of its own, for as long as the network is connected.
// It opens the board, loads the station's configuration file, waits at the
// start barrier shared by every runner, starts the bus arbiter, then loops:
// variables, messages, files, aperiodic requests and events, then the medium
// and bus arbiter supervision, then the pending commands of the controller.
//
// The runner never touches the design model from its thread: it reads and
// writes the cells of its station through a StationCells copy that lives on
// the model's thread and hands every live write to the model's queued entry.
class FipBusArbitratorDevice : public QObject
{
    Q_OBJECT

public:
    FipBusArbitratorDevice(MainDTModel* model, const QModelIndex& station, const QString& fileReceptionDir,
                           QMutex* mutex, QWaitCondition* waitCondition, QObject* parent = nullptr);
    ~FipBusArbitratorDevice() override;

    // The types of the command slots, for queued connections; once per program.
    static void registerMetaTypes();
    // The main window's side of the start barrier: releases every runner
    // waiting on that wait condition. A runner that reaches the barrier after
    // the release passes it at once.
    static void wakeAllStations(QMutex* mutex, QWaitCondition* waitCondition);

    void attachThread(QThread& thread);
    void stopProcessing();
    bool isDeviceCoStepPassed() const;
    // How the start went up to the barrier (board open, station loaded,
    // network started); read once isDeviceCoStepPassed() holds. A runner
    // that failed there leaves the telling to the connection road.
    StartOutcome startOutcome() const { return m_startOutcome; }
    // The whole start has ended, the bus arbiter's after the barrier too:
    // startOutcome() then holds its final word.
    bool isStartEnded() const { return startEnded; }
    // The design model's index of the station this runner serves.
    QModelIndex station() const { return stationIdx; }

    QList<QList<unsigned char>> getMsgReceivedList(const QModelIndex& message) const;
    QModelIndex searchMsgIdx(quint8 direction, quint16 destinationId, quint8 destinationSegment, quint16 sourceId,
                             quint8 sourceSegment) const;

    void razLiveData();
    void loadLiveDataContext();
    void unloadLiveDataContext();

    void fileProgression(buskern_device_handle* handle, quint8 direction, quint16 destinationId,
                         quint8 destinationSegment, quint16 sourceId, quint8 sourceSegment, quint32 currentPacket,
                         quint32 totalPackets, double seconds);
    void fileCompletion(buskern_device_handle* handle, quint8 direction, quint16 destinationId,
                        quint8 destinationSegment, quint16 sourceId, quint8 sourceSegment, quint32 report,
                        double seconds, char* path);

    // Most messages kept in the received history of one message item; the
    // oldest goes first.
    static constexpr int MaxReceivedHistory = 1000;

public slots:
    void bkgdThread();

    void onRgbColorCmdChanged(const QModelIndex& currentStationIdx, LED_RGB_COLOR led);
    void onBaCmdClicked(const QModelIndex& currentStationIdx, int type);
    void onSendMsgCmdClicked(const QModelIndex& currentStationIdx, const QModelIndex& currentMsgIdx);
    void onSendMediumCmdClicked(const QModelIndex& currentStationIdx, quint16 fieldualCmd);
    void onSendAperiodicListCmdClicked(const QModelIndex& currentStationIdx, QList<quint16> idList, quint8 mode);
    void onPurgeAperiodicListCmdClicked(const QModelIndex& currentStationIdx, quint8 mode);
    void onPurgeMsgCmdClicked(const QModelIndex& currentStationIdx, quint8 channel);
    void onEraseMsgCmdClicked(const QModelIndex& currentStationIdx, const QModelIndex& currentInputMessageIdx);
    void onMsgHistoricCmdClicked(const QModelIndex& currentStationIdx, const QModelIndex& currentInputMessageIdx,
                                 quint16 msgId);
    void onSendFileCmdClicked(const QModelIndex& currentStationIdx, const QModelIndex& currentMsgIdx);
    void onAbortFileCmdClicked(const QModelIndex& currentStationIdx, const QModelIndex& currentMsgIdx);
    void onStationIsolationTreatment(const QModelIndex& currentStationIdx, int msgBoxRet);

signals:
    void processingStarted();
    void processingStopped();
    void reportMessage(const QString& title, const QString& text);
    // The link to the station's board failed while running (the board was
    // unplugged, its server went away): told once per run, with the card
    // library's text of the failure; the run then ends and the runner stays
    // idle until the network is disconnected.
    void linkLost(const QModelIndex& station, const QString& cardText);
    void msgHistoric(const QModelIndex& msgIdx, quint16 msgId, QList<quint8> msg);
    void stationIsolationEvent(const QModelIndex& staIdx);

private:
    // State of one run, from the start of bkgdThread to its return.
    struct Run {
        QString stationName;
        qint32 deviceType = 3;
        quint8 deviceIndex = 0;
        bool baPresence = false;
        QString stationFilePath;
        buskern_device_handle handle = nullptr;
        QDX_ERROR_CODE result = 0;
        // The first failure met by the loop, reported at the end even when a
        // later call of the same iteration succeeded.
        QDX_ERROR_CODE firstLoopError = 0;
        FIP_CALLBACKS callbacks;
        QVector<QElapsedTimer> variableTimers;
        QElapsedTimer mediumTimer;
        FIP_MEDIUM current;
        FIP_MEDIUM previous;
        quint64 wraps[7] = {0, 0, 0, 0, 0, 0, 0};
        float previousTemperature = 0.0f;
        bool loopEnded = false;  // a variable write or read failed, or the board's link
        // The first failure of the board's link, told by linkLost instead of
        // the end-of-run report.
        QDX_ERROR_CODE linkFailure = 0;
        // While the transfers of a lost link are being ended: their ends
        // are kept on show.
        bool endingLostTransfers = false;
        // Message rows whose transfer the lost link ended: when the run ends
        // on that loss, their report code and transfer cells stay as the end
        // left them while the run's live data is reset, until the next run.
        QSet<int> keptTransferEnds;
    };

    static quint64 barrierReleases(const QWaitCondition* waitCondition);
    static void countBarrierRelease(const QWaitCondition* waitCondition);
    static void fillCallbacks(FIP_CALLBACKS* block, FipBusArbitratorDevice* runner);
    bool isForThisStation(const QModelIndex& currentStationIdx) const;
    QString debugPrefix() const;
    void debugLine(const QString& text) const;
    // Stores a loop call's result as the run result; a failure is remembered
    // when it is the first of the loop.
    void storeLoopResult(QDX_ERROR_CODE code);
    static bool isLinkFailure(QDX_ERROR_CODE code);
    // The same for a call whose failure is written to the debug output under
    // the operation's name; true when it succeeded.
    bool intoResult(QDX_ERROR_CODE code, const char* operation);

    // Run sequence.
    bool startSequence();
    void waitAtStartBarrier();
    void startArbiter();
    void loop();
    void endSequence(bool loopRan);
    void releaseBoard();

    // Exchange step.
    void exchangeStep();
    bool exchangeVariable(int i);
    bool writeProducedVariable(int row, const QStringList& tokens);
    bool readConsumedVariable(int row);
    void applyReportRule(int row, bool hadCode, quint32 code);
    void sendPendingMessage();
    void abortPendingFile();
    void sendPendingFile();
    void purgeMessages();
    void sendAperiodicList();
    void purgeAperiodic();
    void readEvent();
    void receiveMessage();
    void endTransfersOfLostLink();
    void refreshmentCheck();

    // Supervision step.
    void supervisionStep();
    void sendMediumCommand();
    void retryAfterIsolation();
    void pollMedium();
    void writeMediumCounters();
    void writeChannelColumns();
    void checkIsolation();
    void writeBaStatus();
    void pollMonitoring();
    void arbiterCommands();

    QMutex* sharedMutex;
    QWaitCondition* sharedWaitCondition;
    MainDTModel* model;
    QModelIndex stationIdx;
    QList<QModelIndex> msgIdxList;
    QString fileReceptionDir;
    QMap<unsigned char, QString> rgbColorNames;
    bool isConnected = false;
    bool isNetworkInit = false;
    std::atomic<bool> isProcessing{false};
    bool isBaRunning = false;
    std::atomic<bool> deviceCoStepPassed{false};
    std::atomic<bool> startEnded{false};
    LED_RGB_COLOR rgbColor = LED_RGB_COLOR(0);
    quint8 currentMacrocycle = 1;
    bool rgbColorCmdToTreat = false;
    bool baStartCmdToTreat = false;
    bool baContinueCmdToTreat = false;
    bool baChangeMacrocycleCmdToTreat = false;
    bool baStopCmdToTreat = false;
    bool stationIsolationReported = false;
    bool stationIsolationRetryToTreat = false;
    QModelIndex msgIdxToSend;
    QList<quint16> aperiodicIdList;
    quint8 aperiodicMode = 0;
    bool purgeAperiodicListCmdToTreat = false;
    bool purgeMsgCmdToTreat = false;
    quint8 purgeMsgChannel = 0;
    QModelIndex fileMsgIdxToSend;
    QModelIndex fileMsgIdxInEmission;
    QModelIndex fileMsgIdxToAbort;
    bool msgReceivedToTreat = false;
    bool mediumCmdToTreat = false;
    quint16 fieldualCmd = 0x75;
    QMap<QModelIndex, QList<QList<unsigned char>>> msgReceivedMap;

    // Told to stop before the start barrier was released. Changed under
    // sharedMutex, so a runner cannot miss it between its test and its wait.
    std::atomic<bool> m_stopAtBarrier{false};
    // Written by the runner's thread before it sets deviceCoStepPassed, and
    // for the arbiter's start before it sets startEnded.
    StartOutcome m_startOutcome;
    std::unique_ptr<StationCells> m_cells;
    Run m_run;
};

