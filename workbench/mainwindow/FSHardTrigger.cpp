// The watcher board's oscilloscope trigger, set and read from the analysis
// parameters page: through the running capture's card, or through a local
// card opened for the one operation and released before it returns.
#include "FS.h"

#include "BusKern.h"
#include "dialogprovider.h"
#include "orvigilcard.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

const quint32 kNoLocalWatcher = 0x3010203E;
const quint32 kWatcherInUse = 0x3010203F;
const quint32 kRequestRefused = 0x7000000B;
const QString kAllControls = QStringLiteral("All Controls");

// The frames whose trigger names an identifier.
bool namesIdentifier(const QString& control)
{
    for (const char* frame : {"ID_DAT", "ID_MSG", "ID_RQ1", "ID_RQ2"})
        if (control == QLatin1String(frame))
            return true;
    return false;
}

}  // namespace

quint32 FS::withTriggerCard(const std::function<quint32(OrvigilCard&)>& operation)
{
    // The capture's card stays open and scanning: its client serialises the
    // trigger request with the read loop's.
    if (orvigilCard)
        return operation(*orvigilCard);
    const int index = dialogProvider->watcherSelection(this, this);
    if (index < 0)
        return kNoLocalWatcher;
    OrvigilCard card(OrvigilCard::FtdiD2xx);  // its destruction closes it
    const quint32 opened = card.locallyOpen(quint8(index));
    if (opened != 0)
        return opened;
    return operation(card);
}

// The identifier of the box. With a frame that names one, a text that is no
// hexadecimal number up to 0xFFFF is refused rather than cut to 16 bits;
// otherwise the field holds "0" and an unreadable text counts as 0.
bool FS::triggerIdentifier(quint16* identifier) const
{
    bool ok = false;
    const uint value = ui->oscilloIdentifier->text().toUInt(&ok, 16);
    if (namesIdentifier(ui->oscilloCtrl->currentText()) && (!ok || value > 0xFFFF))
        return false;
    *identifier = ok ? quint16(value) : 0;
    return true;
}

quint32 FS::ovSetHardTrigger()
{
    quint16 identifier = 0;
    if (!triggerIdentifier(&identifier))
        return OVC_ERR_INVALID_PARAMETER;
    const quint8 control = getControlCode(ui->oscilloCtrl->currentText());
    const quint16 delay = quint16(ui->oscilloDelay->value());
    qDebug().noquote() << QStringLiteral("ovSetHardTrigger: ctrl: %1 - id: %2 - delay: %3")
                              .arg(control, 0, 16)
                              .arg(identifier, 0, 16)
                              .arg(delay, 0, 16);
    return withTriggerCard([&](OrvigilCard& card) { return card.setHardTrigger(control, identifier, delay); });
}

quint32 FS::ovGetHardTrigger()
{
    quint8 control = 0;
    quint16 identifier = 0, delay = 0;
    const quint32 result =
        withTriggerCard([&](OrvigilCard& card) { return card.getHardTrigger(&control, &identifier, &delay); });
    if (result != 0)
        return result;
    qDebug().noquote() << QStringLiteral("ovGetHardTrigger: ctrl: %1 - id: %2 - delay: %3")
                              .arg(control, 0, 16)
                              .arg(identifier, 0, 16)
                              .arg(delay, 0, 16);
    // The box's change clears and disables the field first; the identifier
    // read is shown in it all the same.
    ui->oscilloCtrl->setCurrentText(controlNameMap.value(control, kAllControls));
    ui->oscilloIdentifier->setText(QString::number(identifier, 16));
    ui->oscilloDelay->setValue(delay);
    return 0;
}

void FS::onHardTrigClicked()
{
    const QString name = sender() ? sender()->objectName() : QString();
    quint32 result = 0;
    if (name == QLatin1String("oscilloPlugSetButton"))
        result = ovSetHardTrigger();
    else if (name == QLatin1String("oscilloPlugGetButton"))
        result = ovGetHardTrigger();
    else
        return;

    DialogProvider::Question box;
    box.icon = QMessageBox::Information;
    box.title = QStringLiteral("Orvigil");
    box.windowIcon = QStringLiteral(":/images/images/icon_ferroscope.png");
    box.buttons = QMessageBox::Yes;
    box.defaultButton = QMessageBox::Yes;
    if (result == 0)
        box.text = tr("Success");
    else if (result == kNoLocalWatcher)
        box.text = tr("Cannot find a local Orvigil on this machine. Please check the connection.");
    else if (result == kWatcherInUse)
        box.text = tr("Cannot open the Orvigil device. It may be already in use.\nOtherwise try to unplug and replug it.");
    else if (result == kRequestRefused)
        box.text = tr("The device doesn't accept this request.\nCheck the firmware version.");
    else if (result == OVC_ERR_INVALID_PARAMETER && name == QLatin1String("oscilloPlugSetButton"))
        box.text = tr("The identifier must be a hexadecimal number from 0 to FFFF.");
    else
        box.text = QString::fromLocal8Bit(buskern_get_error_str(result));
    dialogProvider->ask(box);
}

void FS::onOscilloCtrlChanged(const QString& text)
{
    if (namesIdentifier(text)) {
        ui->oscilloIdentifier->setEnabled(true);
        return;
    }
    ui->oscilloIdentifier->setText(QStringLiteral("0"));
    ui->oscilloIdentifier->setEnabled(false);
}
