/*
 * Lists the watcher ports the host reports in a combo box and shows the selected one's port index,
 * product number and bus speed. The constructor fills the map once, adds one numbered entry per
 * port and shows the first; each later combo change calls fillDeviceInfo, which finds the port
 * again from the entry's number. getOvSelectionIndex returns the only port's index without showing
 * the dialog, and otherwise reads the index back from the device_index label after the user
 * accepts.
 */
#include "ovselectiondialog.h"

#include "ui_ovselectiondialog.h"
#include "watcherboardinfo.h"
#include "watcherportshost.h"

#include <QIcon>
#include <QStringList>

namespace {

// Combo entries read "Orvigil n° <position from 1>"; the position leads back to the port.
const QString kEntryWord = QStringLiteral("Orvigil");

QString serialNumberOf(const stComInfo& port)
{
    // SerialNumber is a fixed array that need not end with a zero, so its length is bounded by the
    // array's size.
    return QString::fromLatin1(port.SerialNumber, static_cast<int>(qstrnlen(port.SerialNumber, sizeof port.SerialNumber)));
}

} // namespace

OvSelectionDialog::OvSelectionDialog(QWidget* parent, WatcherPortsHost* host)
    : QDialog(parent), ui(new Ui::OvSelectionDialog)
{
    ui->setupUi(this);
    setWindowTitle(tr("Orvigil Selection"));
    setWindowIcon(QIcon(QStringLiteral(":/images/images/icon_ferroscope.png")));

    // With no host the map stays empty and the dialog shows no device.
    m_mapOrvigil.clear();
    if (host != nullptr)
        m_mapOrvigil = host->updateOrvigilList();

    if (!m_mapOrvigil.isEmpty()) {
        const int count = m_mapOrvigil.size();
        ui->label_nb_devices->setText(count == 1 ? tr("1 detected device")
                                                 : QString::number(count) + tr(" detected devices"));
        for (int position = 1; position <= count; ++position)
            ui->device_choice->addItem(tr("Orvigil n° ") + QString::number(position));
        // Shown here because the connect below comes after the items are added, so the selection
        // made by adding them reaches no slot.
        fillDeviceInfo(0);
    } else {
        ui->label_nb_devices->setText(tr("No device detected ..."));
        ui->device_choice->setEnabled(false);
        // -1 returns at once, so the info fields keep the form's texts.
        fillDeviceInfo(-1);
    }
    connect(ui->device_choice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &OvSelectionDialog::fillDeviceInfo);
}

OvSelectionDialog::~OvSelectionDialog()
{
    delete ui;
}

int OvSelectionDialog::getOvSelectionIndex(QWidget* parent, WatcherPortsHost* host)
{
    OvSelectionDialog* dialog = new OvSelectionDialog(parent, host);
    const QMap<quint8, stComInfo> ports = dialog->getMapOrvigil();
    int answer = -1;
    // One port is taken without showing the dialog; no port gives -1.
    if (ports.size() == 1)
        answer = static_cast<int>(ports.first().Index);
    else if (ports.size() > 1 && dialog->exec() == QDialog::Accepted)
        answer = dialog->getIndex();
    delete dialog;
    return answer;
}

int OvSelectionDialog::getIndex() const
{
    return ui->device_index->text().toInt();
}

QMap<quint8, stComInfo> OvSelectionDialog::getMapOrvigil() const
{
    return m_mapOrvigil;
}

void OvSelectionDialog::fillDeviceInfo(int comboIndex)
{
    if (comboIndex < 0)
        return;
    // The entry's text is the only link back to its port.
    const QStringList parts = ui->device_choice->itemText(comboIndex).split(QLatin1Char(' '));
    if (parts.size() != 3)
        return;
    // "Orvigil n° 3" gives position 3 and map key 2; a non-number gives 0 and is ignored.
    const quint8 position = static_cast<quint8>(parts.at(2).toInt());
    if (position == 0 || parts.at(0) != kEntryWord)
        return;
    const auto found = m_mapOrvigil.constFind(static_cast<quint8>(position - 1));
    if (found == m_mapOrvigil.constEnd())
        return;
    const stComInfo& port = found.value();

    ui->device_type->setText(tr("USB"));
    ui->device_index->setText(QString::number(port.Index));
    ui->product_number->setText(WatcherBoardInfo::productNumber(serialNumberOf(port)));
    ui->fip_speed->setText(WatcherBoardInfo::readSpeed(port.Index));
}
