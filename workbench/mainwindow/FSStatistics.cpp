// The two refresh timers of a capture: the 500 ms statistics refresh, which
// pushes the engine's figures into the tables and the overview and enforces
// the backup limits, and the 1000 ms network ratio, which turns the bus-time
// sums into the five load gauges.
#include "FS.h"

#include "FipCalculator.h"
#include "controlbytes.h"
#include "transactionatmodel.h"
#include "ui_FS.h"

#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>

#include <cmath>
#include <limits>

namespace {

// Unknown states give an empty text, so the cell is blanked.
QString refreshText(quint8 state)
{
    switch (state) {
    case TransactionRecord::RefreshDash:
        return QStringLiteral("-");
    case TransactionRecord::RefreshFalse:
        return QStringLiteral("false");
    case TransactionRecord::RefreshTrue:
        return QStringLiteral("true");
    default:
        return QString();
    }
}

// value x unit without wrapping: a limit beyond the counter is no limit.
quint64 saturatedProduct(quint64 value, quint64 unit)
{
    // Dividing first avoids the wrap: 20 GB gives 20,000,000,000, while any value above max/unit
    // gives the largest counter value.
    return value > std::numeric_limits<quint64>::max() / unit ? std::numeric_limits<quint64>::max()
                                                              : value * unit;
}

} // namespace

// Each timer call refreshes the tables; the tick counters thin the slower parts: the glitch window
// comes every fourth call, the presence grid and the trace flush every second call.
void FS::onUpdateAnalysisStatisticCounters()
{
    // When neither capturing nor converting, no counter advances either.
    if (!capturing && !converting)
        return;
    refreshTransactionTable();
    // refreshGlitchWindow resets glitchTick, so this runs on each fourth call.
    if (++glitchTick > 3)
        refreshGlitchWindow();
    refreshJitters();
    refreshMnemonicTable();
    refreshDerivedTimes();
    updateAnalysisOverviewDisplay();
    if (++presenceTick > 1)
        refreshPresenceTable();
    if (++traceFlushTick >= 2) {
        flushPendingTraceLines();
        traceFlushTick = 0;
    }
    if (ui->backupYes->isChecked())
        enforceBackupLimits();
}

void FS::refreshTransactionTable()
{
    if (!transactionATModel)
        return;
    const CaptureState& s = captureAnalyzer.state();
    // Each key packs the identifier in its upper bits and a one-byte part in its low byte, as
    // split below.
    const std::vector<quint32> keys = s.sortedTransactionKeys();
    // Map after map, each in key order: the table makes its rows in the order
    // the transactions first reach it.
    auto each = [&](quint16 bit, const std::function<void(const TransactionKey&, const TransactionRecord&)>& set) {
        // Each pass walks every key and skips records that lack the flag of that figure.
        for (quint32 key : keys) {
            const TransactionRecord* tx = s.findTransaction(quint16(key >> 8), quint8(key));
            if (tx && (tx->has & bit))
                set(CaptureState::transactionKey(key), *tx);
        }
    };
    TransactionATModel* m = transactionATModel;
    each(TransactionRecord::HasFrameCount, [&](auto& k, auto& tx) { m->setRequestReplyCounter(k, tx.frameCount); });
    each(TransactionRecord::HasNoReplyCount, [&](auto& k, auto& tx) { m->setNoReplyCounter(k, tx.noReplyCount); });
    each(TransactionRecord::HasNoAckCount, [&](auto& k, auto& tx) { m->setNoAckCounter(k, tx.noAckCount); });
    each(TransactionRecord::HasDuration, [&](auto& k, auto& tx) {
        // Ticks times the microseconds per tick: 250 ticks at 0.4 us per tick shows " 100 us".
        m->setTransactionDurationStr(k, QString::asprintf("%4.0f us", double(float(tx.duration) * s.usPerTick)));
    });
    each(TransactionRecord::HasNoRefreshCount,
         [&](auto& k, auto& tx) { m->setNoRefreshCounter(k, tx.noRefreshCount); });
    each(TransactionRecord::HasValueChangeCount,
         [&](auto& k, auto& tx) { m->setDataChangesCounter(k, tx.valueChangeCount); });
    each(TransactionRecord::HasLastData, [&](auto& k, auto& tx) {
        m->setDataValueStr(k, CaptureState::dataText(tx.lastData.data(), tx.lastData.size()));
    });
    each(TransactionRecord::HasDataLength, [&](auto& k, auto& tx) { m->setDataLength(k, tx.dataLength); });
    each(TransactionRecord::HasNoRefreshTime, [&](auto& k, auto& tx) {
        // The time is kept in microseconds since the epoch; dividing by 1000 gives the
        // milliseconds QDateTime takes.
        const qint64 ms = qint64(double(tx.noRefreshTime) / 1000.0);
        m->setNoRefreshDateStr(k, QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("[yyyy-MM-dd] hh:mm:ss.zzz")));
    });
    each(TransactionRecord::HasRefreshState,
         [&](auto& k, auto& tx) { m->setRefreshStateStr(k, refreshText(tx.refreshState)); });
}

// Glitches are shown per two-second window, one window late: the sums shown
// are those of the window that has just been closed before this one.
void FS::refreshGlitchWindow()
{
    CaptureState& s = captureAnalyzer.state();
    // The sums shown first are those rolled over at the previous call, so the display is one
    // window behind.
    if (transactionATModel)
        for (quint32 key : s.sortedTransactionKeys()) {
            const TransactionRecord& tx = s.transactions[key];
            if (tx.has & TransactionRecord::HasShownGlitchSum)
                transactionATModel->setGlitchesCounter(CaptureState::transactionKey(key), tx.shownGlitchSum);
        }
    // Reset here, so any caller restarts the four-call count.
    glitchTick = 0;
    for (auto& entry : s.transactions) {
        TransactionRecord& tx = entry.second;
        // The open window's sum becomes the shown sum for the next call; a record with no sum in
        // this window shows nothing then, and every open sum restarts at 0.
        const bool counted = tx.has & TransactionRecord::HasGlcSum;
        tx.shownGlitchSum = counted ? tx.glcSum : 0;
        tx.has = quint16(counted ? tx.has | TransactionRecord::HasShownGlitchSum
                                 : tx.has & ~TransactionRecord::HasShownGlitchSum);
        tx.glcSum = 0;
        tx.has &= quint16(~TransactionRecord::HasGlcSum);
    }
    // The mnemonic graphs and the padding search run on the same beat as the glitch window.
    onRefreshMnemoGraphs();
    checkAndAutoSearchPadding();
}

void FS::refreshJitters()
{
    if (!transactionATModel)
        return;
    const CaptureState& s = captureAnalyzer.state();
    for (quint32 key : s.sortedTransactionKeys()) {
        const TransactionRecord* tx = s.findTransaction(quint16(key >> 8), quint8(key));
        if (!(tx->has & TransactionRecord::HasMaxJitter))
            continue;
        // A maximum jitter of 0 shows a dash rather than "0 ns".
        const QString text = tx->maxJitter == 0
            ? QStringLiteral("-")
            : QString::asprintf("%.0f ns", double(FipCalculator::jitter1FiftiethTbitToNs(s.captureSpeed, tx->maxJitter)));
        transactionATModel->setJitterMaxDurationStr(CaptureState::transactionKey(key), text);
    }
}

void FS::refreshDerivedTimes()
{
    CaptureState& s = captureAnalyzer.state();
    // A frame time of 0 means no frame yet, so the duration keeps its last text.
    if (s.frameTimeUs != 0) {
        // The capture lasts until its latest frame, on the clock of its
        // frames: the start and the end are read on it too, and a silence
        // counts once the next frame has come.
        const qint64 spanMs = qMax<qint64>(0, qint64(s.frameTimeUs / 1000) - s.firstFrameTimeMs);
        int ms = 0, us = 0;
        FipCalculator::convertUsCounter(quint64(spanMs) * 1000, &s.durationHours, &s.durationMinutes,
                                        &s.durationSeconds, &ms, &us);
        s.durationText = QString::asprintf("%02d:%02d:%02d.%03d", s.durationHours, s.durationMinutes,
                                           s.durationSeconds, ms);
    }
    // A cycle of 20,000 us in a macrocycle of 5 entries shows "20 ms" and "100 ms".
    if (s.cycleDurationUs != 0 && !s.detectedMacrocycle.isEmpty()) {
        s.microcycleUs = float(s.cycleDurationUs);
        const float ms = s.microcycleUs / 1000;
        s.microcycleTimeText = QString::asprintf("%d ms", int(std::lround(ms)));
        s.macrocycleTimeText = QString::asprintf("%d ms", int(std::lround(s.detectedMacrocycle.size() * ms)));
    }
    if (s.unansweredIdCount != 0) {
        // Integer division: the mean is whole ticks before it is turned into microseconds.
        s.meanUnansweredSilenceTicks = s.unansweredSilenceTicks / s.unansweredIdCount;
        s.meanUnansweredSilenceUs = float(s.meanUnansweredSilenceTicks) * s.usPerTick;
        s.silenceTimeText = QString::asprintf("%4.2f us", double(s.meanUnansweredSilenceUs));
    }
    // The mean turnaround is taken over the frame counter of control byte 0x02, read here as
    // rpDat; both sums must be nonzero.
    const quint64 rpDat = s.frameTypeCounters[ControlBytes::entry(0x02).counter];
    if (s.turnaroundTicks != 0 && rpDat != 0) {
        s.meanTurnaroundTicks = s.turnaroundTicks / rpDat;
        s.meanTurnaroundUs = float(s.meanTurnaroundTicks) * s.usPerTick;
        s.turnaroundTimeText = QString::asprintf("%4.2f us", double(s.meanTurnaroundUs));
    }
}

// At the end of a capture the pending identifier is closed first so its figures reach every table;
// the glitch window is not rolled here.
void FS::refreshAtTheEnd()
{
    captureAnalyzer.closePendingIdentifier();
    refreshTransactionTable();
    refreshJitters();
    refreshMnemonicTable();
    refreshDerivedTimes();
    finishCaptureTexts();
    updateAnalysisOverviewDisplay();
    refreshPresenceTable();
}

void FS::refreshPresenceTable()
{
    CaptureState& s = captureAnalyzer.state();
    QTableWidget* grid = ui->presenceTableWidget;
    const QPixmap* pixmaps[] = {&presenceAbsencePixmap, &presenceWithoutRpPixmap, &presenceWithRpPixmap,
                                &presenceWithRpWarningPixmap};
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            // Each cell is one identifier: row 2, column 3 is 0x1400 + 32 + 3 = 0x1423.
            const quint16 id = quint16(0x1400 + row * 16 + column);
            const IdentifierRecord& record = s.identifiers[id];
            const quint8 state = (record.has & IdentifierRecord::HasPresenceState) ? record.presenceState : 0;
            // Only changed states are redrawn; an identifier never drawn counts as state 0, so a
            // cell still at 0 keeps its picture.
            if (state != s.drawnPresenceStates.value(id, 0)) {
                // Never seen gives picture 0, seen without reply 1, reply seen and none missing 2,
                // reply missing 3.
                const int picture = !(state & TxEverSeen) ? 0 : !(state & TxReplySeen) ? 1
                                                              : !(state & TxReplyMissing) ? 2 : 3;
                presenceLabel(row, column)->setPixmap(*pixmaps[picture]);
                s.drawnPresenceStates.insert(id, state);
            }
            const QDateTime changed = (record.has & IdentifierRecord::HasPresenceChangeTime)
                ? QDateTime::fromMSecsSinceEpoch(record.presenceChangeMs) : QDateTime();
            // The drawn time is recorded even when the cell has no widget, so the comparison does
            // not repeat for it.
            if (changed != s.drawnPresenceChangeTimes.value(id)) {
                if (QWidget* cell = grid->cellWidget(row, column))
                    cell->setToolTip(QStringLiteral("Last status at ") + changed.toString(QStringLiteral("hh:mm:ss")));
                s.drawnPresenceChangeTimes.insert(id, changed);
            }
        }
    }
    presenceTick = 0;
}

// The size limit of the backup in bytes, 0 for none.
qint64 FS::backupSizeLimit() const
{
    // No limit while backup or its size limit is off; empty or non-numeric text also reads as 0,
    // meaning no limit.
    if (!ui->backupYes->isChecked() || !ui->backupSizeLimit->isChecked())
        return 0;
    // Any unit other than "GB" counts as megabytes: "5" GB is 5,000,000,000 bytes, "5" MB is
    // 5,000,000.
    const quint64 unit = ui->backupSizeLimitUnit->currentText() == QLatin1String("GB") ? 1000000000ULL : 1000000ULL;
    const quint64 limit = saturatedProduct(ui->backupSizeLimitValue->text().toULongLong(), unit);
    // The byte limit is capped at the largest qint64 so it stays positive.
    return qint64(qMin<quint64>(limit, quint64(std::numeric_limits<qint64>::max())));
}

// The backup keeps to its limit record by record (the file refuses the first
// record past it); the capture stops as soon as that happened, not at the
// next refresh. Trace lines still gathered are written first, whole lines up
// to the limit.
void FS::stopAtBackupSizeLimit()
{
    BackupFile& file = captureBackup.file();
    // Nothing happens outside a capture or without a size limit.
    if (!capturing || file.limit() == 0)
        return;
    // If the lines still gathered would carry the file past its limit, they are written now, so
    // the file itself marks the limit before the stop.
    if (!file.limitReached() && captureBackup.isTrace() && file.size() + traceWriter.pendingBytes() > file.limit())
        flushPendingTraceLines();
    if (file.limitReached())
        stopAtLimit(tr("The analysis was stopped because the size limit of backup (") + ui->backupSizeLimitValue->text()
                    + QLatin1Char(' ') + ui->backupSizeLimitUnit->currentText() + tr(") is reached."));
}

void FS::enforceBackupLimits()
{
    if (ui->backupSizeLimit->isChecked()) {
        const quint64 limit = quint64(backupSizeLimit());
        const quint64 size = quint64(qMax<qint64>(0, captureBackup.file().size()));
        // A file filled to the byte takes no record more.
        if (capturing && limit != 0 && size >= limit)
            captureBackup.file().reachLimit();
        if (capturing && captureBackup.file().limitReached()) {
            stopAtBackupSizeLimit();
        } else if (limit != 0) {
            // Progress is the share of the limit used: 250 MB of 1000 MB shows 25.
            emit generateAnalysisProgress(int(std::lround(float(size) / float(limit) * 100)));
        }
    }
    if (ui->backupTimeLimit->isChecked() && capturing) {
        const QDateTime current = now();
        if (current >= captureEndTime) {
            stopAtLimit(tr("The analysis was stopped because the time limit of backup (")
                        + QString::asprintf("%02d:%02d:%02d:%02d", ui->backupTimeLimitJValue->currentIndex(),
                                            ui->backupTimeLimitHValue->currentIndex(),
                                            ui->backupTimeLimitMValue->currentIndex(),
                                            ui->backupTimeLimitSValue->currentIndex())
                        + tr(") is reached."));
        } else {
            // Progress is elapsed over planned seconds: 900 of 3600 shows 25; an empty or negative
            // span shows none.
            const qint64 span = captureStartTime.secsTo(captureEndTime);
            if (span > 0)
                emit generateAnalysisProgress(int(std::lround(double(captureStartTime.secsTo(current)) / span * 100)));
        }
    }
}

// The box runs its own event loop, in which this refresh keeps firing: the
// pending flag keeps it to one stop and one box.
void FS::stopAtLimit(const QString& text)
{
    // The flag is not cleared here, so only the first limit reached stops and reports.
    if (limitStopPending)
        return;
    limitStopPending = true;
    emit generateAnalysisProgress(100);
    // The start/stop handler ends the capture before the box opens, so no more records arrive
    // while it is shown.
    onStartStopCapturingButtonClicked();
    showCaptureInformation(text);
}

// Each call compares the bus-time sums with the previous mark and shows each kind's share of the
// frame time elapsed.
void FS::onUpdateNetworkRatio()
{
    const CaptureState& s = captureAnalyzer.state();
    RatioMark current;
    current.frameTimeUs = s.frameTimeUs;
    current.padding = s.paddingBusTicks;
    current.error = s.errorBusTicks;
    current.variable = s.variableBusTicks;
    current.message = s.messageBusTicks;
    current.aperiodic = s.aperiodicBusTicks;
    // The first mark of a capture has nothing to compare with.
    if (ratioMark.frameTimeUs != 0 && current.frameTimeUs > ratioMark.frameTimeUs) {
        // The elapsed time is on the frame clock in microseconds; if that clock has not advanced,
        // the gauges keep their values.
        const double dt = double(current.frameTimeUs - ratioMark.frameTimeUs);
        auto us = [&](quint64 now, quint64 before) {
            return double(FipCalculator::fipCounterToUsCounter(s.captureSpeed, now - before));
        };
        auto show = [](QProgressBar* bar, double percent) {
            // A value outside 0 to 100 leaves the bar at its last value.
            const long value = std::lround(percent);
            if (value >= 0 && value <= 100)
                bar->setValue(int(value));
        };
        auto grew = [](quint64 now, quint64 before) { return now > before; };
        // Traffic is the time not spent in padding: 250,000 us of padding in 1,000,000 us shows
        // 75; no new padding shows 100.
        show(ui->netTrafficRate, grew(current.padding, ratioMark.padding)
                                     ? (dt - us(current.padding, ratioMark.padding)) * 100 / dt : 100);
        show(ui->netErrorRate, grew(current.error, ratioMark.error) ? us(current.error, ratioMark.error) * 100 / dt : 0);
        show(ui->netFipVarRate,
             grew(current.variable, ratioMark.variable) ? us(current.variable, ratioMark.variable) * 100 / dt : 0);
        show(ui->netFipMsgRate,
             grew(current.message, ratioMark.message) ? us(current.message, ratioMark.message) * 100 / dt : 0);
        show(ui->netFipAperListRate,
             grew(current.aperiodic, ratioMark.aperiodic) ? us(current.aperiodic, ratioMark.aperiodic) * 100 / dt : 0);
    }
    // The mark is replaced on every call, so the next call compares with this one even when no
    // gauge was drawn.
    ratioMark = current;
}
