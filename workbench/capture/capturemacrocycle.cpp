// Macrocycle tracking: identifier frames are collected into elementary cycles,
// which padding frames delimit; at a cycle boundary, at most once per sampling
// period, the collected cycles are searched for the repeating macrocycle. The
// padding check runs apart, from the periodic refresh.
#include "captureanalyzer.h"

#include <QCoreApplication>

#include "FipAnalyze.h"
#include "controlbytes.h"

namespace {

const quint16 kSearchFirst = 0x9080;
const quint16 kSearchSecond = 0x7530;
const int kSearchPasses = 2;

} // namespace

QMap<quint16, bool> CaptureAnalyzer::answeredIds() const
{
    QMap<quint16, bool> answered;
    for (quint16 id : m_state.touchedIdentifiers) {
        const IdentifierRecord& record = m_state.identifiers[id];
        if (record.has & IdentifierRecord::HasAnswered)
            answered.insert(id, record.answered);
    }
    return answered;
}

void CaptureAnalyzer::treatMacrocycle(quint16 id)
{
    CaptureState& s = m_state;
    if (isPaddingId(id)) {
        // Padding frames fill the cycle; they are not counted as ID_DAT.
        quint64& idDat = s.frameTypeCounters[ControlBytes::entry(0x03).counter];
        if (idDat != 0)
            --idDat;
        ++s.paddingFrameCount;
        return;
    }
    if (isPaddingId(s.currentId)) {
        // The first identifier after padding starts a new elementary cycle.
        const qint64 periodMs = m_options.macroSamplingPeriod.toLongLong();
        if (!s.currentCycleIds.isEmpty() && m_clock() - m_macrocycleMarkMs > periodMs) {
            const quint64 errors =
                s.errorTotal > s.trafficInterruptionCount ? s.errorTotal - s.trafficInterruptionCount : 0;
            s.detectedMacrocycle = FipAnalyze::homeCycleDetectionAlgo(s.collectedCycles);
            if (m_options.macrocycleDetection) {
                if (errors == s.macrocycleErrorMark) {
                    m_hooks->refreshMacrocycleDonut();
                    s.macrocycleConsistent = true;
                } else if (s.macrocycleConsistent) {
                    m_hooks->report(2, QCoreApplication::translate("FS", "Sondrel: Errors are detected on the FIP network. "
                                                                         "The macrocycle cannot be updated correctly."));
                    s.macrocycleConsistent = false;
                }
            }
            s.macrocycleErrorMark = errors;
            s.collectedCycles.clear();
            // The states of the closing window are shown, then a new window
            // starts: identifier and reply seen again, "seen once" kept.
            m_hooks->pushTransactionStates();
            for (auto& entry : s.transactions) {
                TransactionRecord& tx = entry.second;
                if (tx.has & TransactionRecord::HasState)
                    tx.state = quint8((tx.state & 0x7C) | TxEverSeen);
            }
            restartMacrocycleTimer();
        }
        if (s.collectedCycles.size() < kMaxCollectedCycles)
            s.collectedCycles.append(s.currentCycleIds);
        s.currentCycleIds.clear();
        s.previousCycleStartUs = s.cycleStartUs;
        s.cycleStartUs = s.frameTimeUs;
        s.cycleDurationUs = s.cycleStartUs - s.previousCycleStartUs;
    }
    if (s.currentCycleIds.size() < kMaxCycleIds)
        s.currentCycleIds.append(id);
}

void CaptureAnalyzer::checkAndAutoSearchPadding()
{
    CaptureState& s = m_state;
    if (!s.paddingCheckPending)
        return;
    if (s.paddingFrameCount != 0) {
        if (s.paddingAutoSearchActive)
            m_hooks->report(0, QString::asprintf("Sondrel: The automatic search for the padding frame has detected the "
                                                 "identifier: ID_DAT(0x%02x)",
                                                 s.paddingId));
        s.paddingCheckPending = false;
        s.paddingAutoSearchActive = false;
        m_hooks->paddingDetected(s.paddingId);
    } else if (s.paddingAutoSearchActive) {
        s.paddingId = s.paddingId == kSearchFirst ? kSearchSecond : kSearchFirst;
        if (++m_autoSearchPasses > kSearchPasses) {
            // The search gives up silently after its third switch.
            s.paddingCheckPending = false;
            s.paddingAutoSearchActive = false;
        }
    } else {
        m_hooks->report(1, QCoreApplication::translate("FS", "Sondrel: Unable to detect the configured padding frame. "
                                                             "The macrocyle cannot be reconstructed."));
        if (m_options.fixedIdPadding && m_options.paddingAutoDetect) {
            s.paddingAutoSearchActive = true;
            m_autoSearchPasses = 0;
        } else {
            s.paddingCheckPending = false;
        }
    }
}
