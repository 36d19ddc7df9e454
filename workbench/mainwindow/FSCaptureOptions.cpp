// The capture parameters page: the trace depth with its slider, description
// and quick buttons, and the switches that enable the fields depending on them.
#include "FS.h"

#include "dialogprovider.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Pairs the text shown in vtrcFileDepth with a pointer-to-member that names one quick button of
// Ui_FS, so the same table reaches the button of whatever ui object it is applied to through
// ui->*button.
struct DepthMode {
    const char* name;
    QPushButton* Ui_FS::*button;
};
// Modes 1 to 4.
const DepthMode kDepthModes[] = {
    {"No Data", &Ui_FS::vtrcStatisticalButton},
    {"Raw Frames (All)", &Ui_FS::vtrcRawFramesAllButton},
    {"Raw Frames (Only on change)", &Ui_FS::vtrcRawFramesOnChangeButton},
    {"Labels (Only on change)", &Ui_FS::vtrcMnemonicsButton},
};
// Must match the four entries of kDepthModes: slider mode m uses entry m - 1, so mode 1 is "No
// Data" and mode 4 is "Labels (Only on change)".
constexpr int kDepthModeCount = 4;

} // namespace

// The button is found from the signal's sender, so one handler serves all four quick buttons. For
// example, a check of vtrcRawFramesOnChangeButton matches entry 2 and sets the slider to 3.
void FS::onDepthAnalysisButtonsToggled(bool checked)
{
    // With no sender, as in a direct call, or with a sender that is not a QPushButton, nothing
    // changes.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    button->setChecked(checked);
    // Unchecking a button leaves the slider where it is; only a check moves it.
    if (!checked)
        return;
    for (int mode = 1; mode <= kDepthModeCount; ++mode)
        if (ui->*kDepthModes[mode - 1].button == button)
            ui->depthAnalysisSlider->setValue(mode);
}

void FS::onDepthAnalysisSliderValueChanged(int mode)
{
    // Each mode has its own description page among the resources; mode 2, for example, reads
    // ":/html/depthAnalysisMode2.html".
    QFile page(QStringLiteral(":/html/depthAnalysisMode%1.html").arg(mode));
    QString description;
    if (page.open(QIODevice::ReadOnly))
        description = QString::fromUtf8(page.readAll());
    else
        dialogProvider->warning(this, QStringLiteral("Error during html loading"),
                                tr("Unable to open the html file, please restart the software so that it takes "
                                   "effect."));
    // When the page cannot be read, the user is warned and the description box is emptied instead
    // of keeping the previous mode's text.
    ui->depthTextEdit->setHtml(description);
    // Stored before the range check, so a mode outside 1 to 4 is kept as the trace depth too.
    traceDepthMode = qint8(mode);
    // An out-of-range mode shows "-" and leaves every quick button as it is.
    if (mode < 1 || mode > kDepthModeCount) {
        ui->vtrcFileDepth->setText(QStringLiteral("-"));
        return;
    }
    const DepthMode& depth = kDepthModes[mode - 1];
    ui->vtrcFileDepth->setText(tr(depth.name));
    // setChecked is called only when the button is not already checked, so a slider move that was
    // itself caused by that button's check changes nothing more.
    if (!(ui->*depth.button)->isChecked())
        (ui->*depth.button)->setChecked(true);
}

void FS::onLocalLocationButtonToggled(bool local)
{
    // Local and remote fields exclude each other: the remote watcher fields are enabled only when
    // the location is not local.
    ui->ovRemoteWidget->setEnabled(!local);
    ui->oscilloPlugWidget->setEnabled(local);
    // Runs the TCP rule again with the current TCP choice, because leaving the local location may
    // need the port and address fields enabled again.
    onTcpRemoteButtonToggled(ui->tcpRemote->isChecked());
}

// The address matters to the TCP flow of a remote watcher only.
void FS::onTcpRemoteButtonToggled(bool tcp)
{
    // While serverLocation is not checked, the port and address fields keep whatever state they
    // already had.
    if (!ui->serverLocation->isChecked())
        return;
    ui->ovPortNumber->setEnabled(true);
    ui->ovIPAddress->setEnabled(tcp);
}

void FS::onFixedIdPaddingButtonToggled(bool fixed)
{
    // The padding identifier and both auto-detect choices can be edited only while the fixed-id
    // padding is chosen.
    for (QWidget* widget : {static_cast<QWidget*>(ui->paddingIdentifier), static_cast<QWidget*>(ui->paddingAutoDetectYes),
                            static_cast<QWidget*>(ui->paddingAutoDetectNo)})
        widget->setEnabled(fixed);
}

namespace {

QList<QWidget*> timeLimitBoxes(Ui_FS* ui)
{
    return {ui->backupTimeLimitJValue, ui->backupTimeLimitHValue, ui->backupTimeLimitMValue,
            ui->backupTimeLimitSValue};
}

// The size flag enables the size value and its unit; the time flag enables the four time limit
// boxes.
void enableSizeAndTime(Ui_FS* ui, bool size, bool time)
{
    ui->backupSizeLimitValue->setEnabled(size);
    ui->backupSizeLimitUnit->setEnabled(size);
    for (QWidget* box : timeLimitBoxes(ui))
        box->setEnabled(time);
}

} // namespace

void FS::onBackupYesButtonToggled(bool yes)
{
    for (QWidget* widget :
         {static_cast<QWidget*>(ui->backupFileType), static_cast<QWidget*>(ui->backupRepository),
          static_cast<QWidget*>(ui->backupRepositoryButton), static_cast<QWidget*>(ui->backupSizeLimit),
          static_cast<QWidget*>(ui->backupTimeLimit), static_cast<QWidget*>(ui->backupTimeStampedYes),
          static_cast<QWidget*>(ui->backupTimeStampedNo)})
        widget->setEnabled(yes);
    const bool size = ui->backupSizeLimit->isChecked();
    // With backup on and the size limit checked, only the size fields are enabled. With size
    // unchecked and the time limit checked, only the time boxes are enabled. With backup off,
    // every field is disabled.
    enableSizeAndTime(ui, yes && size, yes && !size && ui->backupTimeLimit->isChecked());
}

void FS::onBackupSizeLimitButtonToggled(bool size)
{
    // Only acts while backup is on, and treats the two limits as either/or: when size is
    // unchecked, the time boxes are enabled.
    if (ui->backupYes->isChecked())
        enableSizeAndTime(ui, size, !size);
}

void FS::onMacroDetectYesButtonToggled(bool yes)
{
    // The slice count and the sampling period are edited only while macrocycle detection is on.
    ui->macroMaxSlicesValue->setEnabled(yes);
    ui->macroSamplingPeriodValue->setEnabled(yes);
}
