/*
 * Sets up the capture engine and resets its state. Construction picks the hooks and the wall
 * clock, then runs the same full reset a new capture does: initAnalysisContext clears every flag,
 * tick total, map and counter of the shared CaptureState, and razStatisticalAnalysis handles the
 * counters and overview texts. The two statistics lists hand out pointers into that same state, so
 * the statistics file can read or load it by key. feedBlock routes a block to one of the two flow
 * decoders, and backup passes raw bytes on to the hooks when the options ask for it.
 */
#include "captureanalyzer.h"

#include <QDateTime>

CaptureAnalyzer::CaptureAnalyzer(CaptureHooks* hooks)
    : m_hooks(hooks ? hooks : &m_noHooks)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // The reset also reads m_options (still the defaults here) and calls the clock through
    // restartMacrocycleTimer, so m_clock must already be set.
    initAnalysisContext();
}

void CaptureAnalyzer::setHooks(CaptureHooks* hooks)
{
    m_hooks = hooks ? hooks : &m_noHooks;
}

void CaptureAnalyzer::setClock(Clock clock)
{
    // An empty function is ignored, so m_clock always stays callable for restartMacrocycleTimer.
    if (clock)
        m_clock = std::move(clock);
}

void CaptureAnalyzer::setStatusByteId(quint16 id, bool on)
{
    // The record's HasStatusByteId bit marks the flag as set; decodeVariableResponse reads
    // statusByteId to decide whether the last data byte is a status byte.
    IdentifierRecord& record = m_state.identifier(id);
    record.statusByteId = on;
    record.has |= IdentifierRecord::HasStatusByteId;
}

void CaptureAnalyzer::initAnalysisContext()
{
    CaptureState& s = m_state;
    s.trafficFlowing = false;
    s.firstFramePending = true;
    s.firstBlockPending = true;
    s.paddingCheckPending = false;
    s.paddingAutoSearchActive = false;
    s.idFrameSeen = false;
    s.frameSeen = false;
    s.isFipFrames = true;

    s.frameCount = 0;
    s.previousControl = 0;
    s.previousFrameTicks = 0;
    s.currentId = 0;
    s.unansweredIdCount = 0;
    s.unansweredSilenceTicks = 0;
    s.turnaroundTicks = 0;
    s.meanUnansweredSilenceUs = 0;
    s.macrocycleUs = 0;
    s.drawnMacrocycleUs = 0;
    s.microcycleUs = 0;
    s.cycleDurationUs = 0;
    s.captureAnchorUs = 0;
    s.interruptionUs = 0;
    s.elapsedTicks = 0;
    s.frameTimeUs = 0;
    s.silenceTicks = 0;
    s.frameTicks = 0;
    s.previousCycleStartUs = 0;
    s.cycleStartUs = 0;
    s.macrocycleErrorMark = 0;
    s.macrocycleConsistent = true;
    s.donutSliceWarningShown = false;
    s.donutSummaryDrawn = false;
    s.errorBusTicks = s.paddingBusTicks = s.variableBusTicks = s.messageBusTicks = s.aperiodicBusTicks = 0;
    s.durationHours = s.durationMinutes = s.durationSeconds = 0;

    // This also sets the nine overview texts to "-".
    razStatisticalAnalysis();

    bool ok = false;
    // The padding identifier is read as hexadecimal: "8000" gives 0x8000, while text that does not
    // parse or exceeds 0xFFFF (such as "10000") leaves paddingId at 0.
    s.paddingId = m_options.paddingIdentifier.toUShort(&ok, 16);
    if (!ok)
        s.paddingId = 0;

    // The per-identifier maps, the design's status-byte entries among them,
    // and the fourteen transaction maps.
    s.clearIdentifiers();
    s.transactions.clear();
    s.drawnPresenceStates.clear();
    s.drawnPresenceChangeTimes.clear();

    s.currentCycleIds.clear();
    s.collectedCycles.clear();
    s.drawnMacrocycle.clear();
    s.detectedMacrocycle.clear();
    s.drawnAnsweredIds.clear();

    // The last-frame report, the diagnostic counters and the detection period restart too; the
    // period starts from the current clock reading.
    m_report = FrameReport();
    m_malformedRecords = 0;
    m_autoSearchPasses = 0;
    restartMacrocycleTimer();
}

void CaptureAnalyzer::razStatisticalAnalysis()
{
    CaptureState& s = m_state;
    s.overflowErrorCount = s.noFedErrorCount = s.fsdErrorCount = s.glitchErrorCount = 0;
    s.controlErrorCount = s.sizeErrorCount = s.fcsErrorCount = 0;
    s.trafficInterruptionCount = s.errorTotal = 0;
    std::fill(std::begin(s.frameTypeCounters), std::end(s.frameTypeCounters), 0);
    s.paddingFrameCount = s.frameTotal = 0;
    s.varTransOkCount = s.varTransLostReplyCount = s.varTransNeverReplyCount = 0;
    s.msgTransOkCount = s.msgTransNokCount = 0;
    s.lastSequenceNumber = 0;
    s.frameErrorFlags = FrameErrorFlags();
    const QString dash = QStringLiteral("-");
    // Writes through the pointers of the info list, so any text that is added to
    // getStatisticalAnalysisInfoAndTime is reset here as well.
    for (const auto& text : getStatisticalAnalysisInfoAndTime())
        *text.second = dash;
}

QList<QPair<QString, quint64*>> CaptureAnalyzer::getStatisticalAnalysisCounters()
{
    // Key i names frameTypeCounters[i], so this order must follow the counters' indices; the array
    // is sized kFrameTypeCount.
    static const char* const typeKeys[CaptureState::kFrameTypeCount] = {
        "idDat", "idMsg", "idRq1", "idRq2", "rpDat", "rpDatMsg", "rpDatRq1", "rpDatRq2", "rpDatRq1Msg", "rpDatRq2Msg",
        "rpMsgAckEven", "rpMsgAckOdd", "rpMsgNoAck", "rpAckPEven", "rpAckPOdd", "rpAckMEven", "rpAckMOdd", "rpRq1",
        "rpRq2", "rpFin"};
    CaptureState& s = m_state;
    QList<QPair<QString, quint64*>> list;
    // The pointers lead into m_state and stay valid only while this analyzer lives. The order is
    // nine error counters, then one counter per frame type, then padding and the frame total.
    list << qMakePair(QStringLiteral("errorAcqu"), &s.overflowErrorCount)
         << qMakePair(QStringLiteral("errorFSD"), &s.fsdErrorCount)
         << qMakePair(QStringLiteral("errorFED"), &s.noFedErrorCount)
         << qMakePair(QStringLiteral("errorPRE"), &s.glitchErrorCount)
         << qMakePair(QStringLiteral("errorControl"), &s.controlErrorCount)
         << qMakePair(QStringLiteral("errorDataSize"), &s.sizeErrorCount)
         << qMakePair(QStringLiteral("errorFCS"), &s.fcsErrorCount)
         << qMakePair(QStringLiteral("errorFIPInterrupt"), &s.trafficInterruptionCount)
         << qMakePair(QStringLiteral("errorTotal"), &s.errorTotal);
    for (int i = 0; i < CaptureState::kFrameTypeCount; ++i)
        list << qMakePair(QString::fromLatin1(typeKeys[i]), &s.frameTypeCounters[i]);
    list << qMakePair(QStringLiteral("padding"), &s.paddingFrameCount)
         << qMakePair(QStringLiteral("frameTotal"), &s.frameTotal);
    return list;
}

QList<QPair<QString, QString*>> CaptureAnalyzer::getStatisticalAnalysisInfoAndTime()
{
    CaptureState& s = m_state;
    QList<QPair<QString, QString*>> list;
    // Nine text members in the order the statistics file names them; razStatisticalAnalysis resets
    // exactly these.
    list << qMakePair(QStringLiteral("frameType"), &s.frameTypeText)
         << qMakePair(QStringLiteral("speed"), &s.captureSpeedText)
         << qMakePair(QStringLiteral("startTime"), &s.startTimeText)
         << qMakePair(QStringLiteral("endTime"), &s.endTimeText)
         << qMakePair(QStringLiteral("duration"), &s.durationText)
         << qMakePair(QStringLiteral("microcycleTime"), &s.microcycleTimeText)
         << qMakePair(QStringLiteral("macrocycleTime"), &s.macrocycleTimeText)
         << qMakePair(QStringLiteral("silenceTime"), &s.silenceTimeText)
         << qMakePair(QStringLiteral("turnAroundTime"), &s.turnaroundTimeText);
    return list;
}

bool CaptureAnalyzer::isPaddingId(quint16 id) const
{
    // With fixedIdPadding only the configured paddingId pads; otherwise every presence identifier
    // does. For example, 0x14A3 & 0x1400 is 0x1400, so it pads without fixed padding.
    return m_options.fixedIdPadding ? id == m_state.paddingId : isPresenceId(id);
}

void CaptureAnalyzer::feedBlock(int flowType, const QByteArray& block)
{
    // A flow type that is neither of the two is ignored.
    if (flowType == FlowEventRecords)
        treatOrvigilFlowIProtEvt(block.constData(), block.size());
    else if (flowType == FlowWatcherPackets)
        treatOrvigilFlowOvp(block.constData(), block.size());
}

void CaptureAnalyzer::backup(const char* data, int size)
{
    // Empty or negative sizes never reach the hooks.
    if (m_options.rawBackup && size > 0)
        m_hooks->writeRawBackup(data, size);
}
