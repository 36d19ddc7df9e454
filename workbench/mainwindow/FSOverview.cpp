// The analysis overview page: the capture's texts, its counters in French
// digit groups, the two totals and the colours that tell a zero counter from
// an information or an error.
#include "FS.h"

#include "transactionatmodel.h"
#include "ui_FS.h"

#include <QLocale>

namespace {

// The name labels are grey, information blue, errors red, and zero counters light grey for both
// labels.
const QString kCounterNameStyle = QStringLiteral("QLabel{color: #777777;}");
const QString kCounterInfoStyle = QStringLiteral("QLabel{color: #11a6de;}");
const QString kCounterErrorStyle = QStringLiteral("QLabel{color: #de1111;}");
const QString kCounterZeroStyle = QStringLiteral("QLabel{color: #cccccc;}");

// A counter of the page: its value, its labels and the level it shows when
// it is not zero (0 information, 2 error). A null name label: no styling.
struct CounterRow {
    quint64 value;
    QLabel* valueLabel;
    QLabel* nameLabel;
    // Any non-zero level styles the value as an error in counterVisibility, and 0 styles it as
    // information.
    quint8 level;
};

} // namespace

void FS::updateAnalysisOverviewDisplay()
{
    // This is a reference, so the totals computed below are written back into the capture state.
    CaptureState& s = captureAnalyzer.state();
    const QList<QPair<QLabel*, const QString*>> texts{
        {ui->frameType, &s.frameTypeText},           {ui->speed, &s.captureSpeedText},
        {ui->startTime, &s.startTimeText},           {ui->endTime, &s.endTimeText},
        {ui->duration, &s.durationText},             {ui->microcycleTime, &s.microcycleTimeText},
        {ui->macrocycleTime, &s.macrocycleTimeText}, {ui->silenceTime, &s.silenceTimeText},
        {ui->turnAroundTime, &s.turnaroundTimeText}};
    for (const auto& text : texts)
        text.first->setText(*text.second);

    // The error total is recomputed on each call as the sum of the eight error counters.
    s.errorTotal = s.overflowErrorCount + s.fsdErrorCount + s.noFedErrorCount + s.glitchErrorCount
                   + s.controlErrorCount + s.sizeErrorCount + s.fcsErrorCount + s.trafficInterruptionCount;
    // The frame total is the padding frames plus every entry of frameTypeCounters.
    s.frameTotal = s.paddingFrameCount;
    for (quint64 count : s.frameTypeCounters)
        s.frameTotal += count;
    // Without a transaction model, the five transaction fields keep their previous values.
    if (transactionATModel)
        transactionATModel->getTransactionCounters(&s.varTransOkCount, &s.varTransLostReplyCount,
                                                   &s.varTransNeverReplyCount, &s.msgTransOkCount,
                                                   &s.msgTransNokCount);

    const quint64* types = s.frameTypeCounters;
    // The two totals have no name label. The loop below writes their values but does not style
    // them; totalErrors is coloured separately.
    const CounterRow rows[] = {
        {s.overflowErrorCount, ui->acquInterrupt, ui->acquInterruptLabel, 2},
        {s.fsdErrorCount, ui->fsdErrors, ui->fsdErrorsLabel, 2},
        {s.noFedErrorCount, ui->fedErrors, ui->fedErrorsLabel, 2},
        {s.glitchErrorCount, ui->preErrors, ui->preErrorsLabel, 2},
        {s.controlErrorCount, ui->controlErrors, ui->controlErrorsLabel, 2},
        {s.sizeErrorCount, ui->dataSizeErrors, ui->dataSizeErrorsLabel, 2},
        {s.fcsErrorCount, ui->fcsErrors, ui->fcsErrorsLabel, 2},
        {s.trafficInterruptionCount, ui->fipInterrupt, ui->fipInterruptLabel, 2},
        {s.errorTotal, ui->totalErrors, nullptr, 0},
        {types[0], ui->counterIdDat, ui->counterIdDatLabel, 0},
        {types[1], ui->counterIdMsg, ui->counterIdMsgLabel, 0},
        {types[2], ui->counterIdRq1, ui->counterIdRq1Label, 0},
        {types[3], ui->counterIdRq2, ui->counterIdRq2Label, 0},
        {types[4], ui->counterRpDat, ui->counterRpDatLabel, 0},
        {types[5], ui->counterRpDatMsg, ui->counterRpDatMsgLabel, 0},
        {types[6], ui->counterRpDatRq1, ui->counterRpDatRq1Label, 0},
        {types[7], ui->counterRpDatRq2, ui->counterRpDatRq2Label, 0},
        {types[8], ui->counterRpDatRq1Msg, ui->counterRpDatRq1MsgLabel, 0},
        {types[9], ui->counterRpDatRq2Msg, ui->counterRpDatRq2MsgLabel, 0},
        {types[10], ui->counterRpMsgAckEven, ui->counterRpMsgAckEvenLabel, 0},
        {types[11], ui->counterRpMsgAckOdd, ui->counterRpMsgAckOddLabel, 0},
        {types[12], ui->counterRpMsgNoAck, ui->counterRpMsgNoAckLabel, 0},
        {types[13], ui->counterRpAckPEven, ui->counterRpAckPEvenLabel, 0},
        {types[14], ui->counterRpAckPOdd, ui->counterRpAckPOddLabel, 0},
        {types[15], ui->counterRpAckMEven, ui->counterRpAckMEvenLabel, 0},
        {types[16], ui->counterRpAckMOdd, ui->counterRpAckMOddLabel, 0},
        {types[17], ui->counterRpRq1, ui->counterRpRq1Label, 0},
        {types[18], ui->counterRpRq2, ui->counterRpRq2Label, 0},
        {types[19], ui->counterRpFin, ui->counterRpFinLabel, 0},
        {s.paddingFrameCount, ui->counterPadding, ui->counterPaddingLabel, 0},
        {s.frameTotal, ui->totalFrames, nullptr, 0},
        {s.varTransOkCount, ui->counterVarTransOk, ui->varTransOkLabel, 0},
        {s.varTransLostReplyCount, ui->counterVarTransLostReply, ui->varTransLostReplyLabel, 0},
        {s.varTransNeverReplyCount, ui->counterVarTransNeverReply, ui->varTransNeverReplyLabel, 0},
        {s.msgTransOkCount, ui->counterMsgTransOk, ui->msgTransOkLabel, 0},
        {s.msgTransNokCount, ui->counterMsgTransNok, ui->msgTransNokLabel, 0},
    };
    // Digit groups of the French locale whatever the user's.
    const QLocale french(QLocale::French);
    // For example, 1234567 is shown as "1 234 567", using the French group separator.
    for (const CounterRow& row : rows)
        row.valueLabel->setText(french.toString(row.value));
    // Unlike the other counters, the error total turns blue rather than light grey at zero, and
    // red otherwise.
    ui->totalErrors->setStyleSheet(s.errorTotal == 0 ? QStringLiteral("color: #11a6de;")
                                                     : QStringLiteral("color: #de1111;"));
    // Only non-zero counters get their level. For example, an FCS count of 3 shows red with a grey
    // name, and a zero DAT identifier count shows both labels light grey.
    for (const CounterRow& row : rows)
        if (row.nameLabel)
            counterVisibility(row.value != 0, row.nameLabel, row.valueLabel, row.value != 0 ? row.level : 0);
    // This comes after the loop, so for a stored trace the not-available text replaces the
    // transaction values just written.
    if (storedTraceShown)
        showTransactionTotalsNotAvailable();
}

// A stored trace's statistics file holds no transaction: its totals are
// not known, which 0 would not say.
void FS::showTransactionTotalsNotAvailable()
{
    const QPair<QLabel*, QLabel*> totals[] = {{ui->counterVarTransOk, ui->varTransOkLabel},
                                              {ui->counterVarTransLostReply, ui->varTransLostReplyLabel},
                                              {ui->counterVarTransNeverReply, ui->varTransNeverReplyLabel},
                                              {ui->counterMsgTransOk, ui->msgTransOkLabel},
                                              {ui->counterMsgTransNok, ui->msgTransNokLabel}};
    for (const auto& total : totals) {
        // Each transaction total shows the not-available text, greyed like a zero counter, and its
        // icon is disabled.
        total.first->setText(notAvailableText());
        counterVisibility(false, total.second, total.first, 0);
    }
}

// visible picks the styles: true gives a grey name and a value in red for a non-zero type, or blue
// for type 0. False makes both labels light grey.
void FS::counterVisibility(bool visible, QLabel* nameLabel, QLabel* valueLabel, quint8 type)
{
    if (visible) {
        nameLabel->setStyleSheet(kCounterNameStyle);
        valueLabel->setStyleSheet(type != 0 ? kCounterErrorStyle : kCounterInfoStyle);
    } else {
        nameLabel->setStyleSheet(kCounterZeroStyle);
        valueLabel->setStyleSheet(kCounterZeroStyle);
    }
    // Only the five transaction name labels have an icon, enabled while the counter is visible.
    // Any other name label matches no entry and changes no icon.
    const QList<QPair<QLatin1String, QLabel*>> icons{
        {QLatin1String("varTransOkLabel"), ui->varTransOkIcon},
        {QLatin1String("varTransLostReplyLabel"), ui->varTransLostReplyIcon},
        {QLatin1String("varTransNeverReplyLabel"), ui->varTransNeverReplyIcon},
        {QLatin1String("msgTransOkLabel"), ui->msgTransOkIcon},
        {QLatin1String("msgTransNokLabel"), ui->msgTransNokIcon}};
    for (const auto& icon : icons)
        if (nameLabel->objectName() == icon.first)
            icon.second->setEnabled(visible);
}
