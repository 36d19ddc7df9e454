// The live refresh of the controller panel and of the overview: each write
// of a live column by a station runner updates the one field that shows it.
// A change of the Data column rebuilds the whole panel.
#include "FS.h"

#include "mainctmodel.h"
#include "panelcolumns.h"
#include "panelvalues.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

namespace {

QVariant cell(const QModelIndex& item, int column)
{
    return item.sibling(item.row(), column).data();
}

QString text(const QModelIndex& item, int column)
{
    return cell(item, column).toString();
}

QString countText(const QModelIndex& item, int column)
{
    return PanelValues::frenchCount(PanelValues::readCount(cell(item, column)));
}

bool isDataClass(int itemClass)
{
    return itemClass == MainDTModel::OutputVariable || itemClass == MainDTModel::InputVariable ||
           itemClass == MainDTModel::OutputMessage || itemClass == MainDTModel::InputMessage;
}

} // namespace

// Only topLeft is read: its row's column-0 item is the item, and its column is the one column
// refreshed, so a change spanning several columns refreshes only its first column.
void FS::onMainCTModelDataChanged(const QModelIndex& topLeft, const QModelIndex&, const QVector<int>&)
{
    if (!topLeft.isValid())
        return;
    const QModelIndex item = topLeft.sibling(topLeft.row(), 0);
    bool ok = false;
    const uint value = cell(item, PanelColumn::ClassType).toUInt(&ok);
    // The class is the low byte of the ClassType value, so 0x0103 gives class 3. A value that does
    // not parse gives -1, which matches none of the item classes.
    const int itemClass = ok ? int(value & 0xFFu) : -1;
    // The panel follows only the item it shows. The overview check below is separate, so one write
    // can refresh both when the shown item is the overview's station.
    if (item == panelItem())
        refreshPanelColumn(item, itemClass, topLeft.column());
    // The station is matched by its Object text against the station picked in the overview box.
    if (itemClass == MainDTModel::Station && text(item, PanelColumn::Object) == ui->overviewStation->currentText())
        refreshOverviewColumn(item, topLeft.column());
}

void FS::refreshPanelColumn(const QModelIndex& item, int itemClass, int column)
{
    using namespace PanelColumn;
    // Each case updates only the widgets of the written column; other columns are ignored.
    switch (column) {
    case Refreshment:
    case Promptness: {
        const bool value = cell(item, column).toBool();
        // The tooltip and the icon both come from the boolean, with flagIconMap keyed by false and
        // true.
        QLabel* icon = column == Refreshment ? ui->refreshmentStatusIcon : ui->promptnessStatusIcon;
        icon->setToolTip(value ? QStringLiteral("True") : QStringLiteral("False"));
        icon->setPixmap(QPixmap(flagIconMap.value(value)));
        break;
    }
    case BaStatusCode: {
        bool ok = false;
        // The code is hex text, so "1A" reads as 26. A text that does not parse, or a code with no
        // icon, leaves both the icon and the status name as they were.
        const quint16 code = quint16(text(item, column).toUInt(&ok, 16));
        const QString icon = ok ? baStatusIconMap.value(code) : QString();
        if (!icon.isEmpty()) {
            ui->baStatusIcon->setPixmap(QPixmap(icon).scaled(25, 25, Qt::KeepAspectRatio, Qt::FastTransformation));
            ui->baStatus->setText(baStatusNameMap.value(code));
        }
        break;
    }
    case ReportCode:
        // The report goes to the variable page or the message page by class; for any other class
        // the report is dropped.
        if (itemClass == MainDTModel::OutputVariable || itemClass == MainDTModel::InputVariable)
            ui->variableReport->setText(PanelValues::reportText(text(item, column), true));
        else if (itemClass == MainDTModel::OutputMessage || itemClass == MainDTModel::InputMessage)
            ui->messageReport->setText(PanelValues::reportText(text(item, column), false));
        break;
    case Ch1Active:
    case Ch2Active:
    case Ch1TxError:
    case Ch2TxError:
    case Ch1WatchdogError:
    case Ch2WatchdogError:
        showChannelFlag(item, column);
        break;
    case Ch1NoError:
    case Ch1Error:
        showChannelCounters(item, 1);
        break;
    case Ch2NoError:
    case Ch2Error:
        showChannelCounters(item, 2);
        break;
    case NoEchoError:
    case Ch1TestpError:
    case Ch2TestpError: {
        bool ok = false;
        // A count that reads with ok false leaves the label's earlier value in place.
        const quint64 count = PanelValues::readCount(cell(item, column), &ok);
        QLabel* label = column == NoEchoError ? ui->errorNoEcho
                        : column == Ch1TestpError ? ui->errorTestpChannel1 : ui->errorTestpChannel2;
        if (ok)
            label->setText(PanelValues::frenchCount(count));
        break;
    }
    case MessagesSent:
        ui->msgSentNumber->setText(countText(item, column));
        break;
    case MessagePosition:
    case MessagesReceived: {
        // Both cells are read whatever was written, because the position field shows "position /
        // count" and must follow either change.
        const quint64 position = PanelValues::readCount(cell(item, MessagePosition));
        const quint64 count = PanelValues::readCount(cell(item, MessagesReceived));
        // A new count updates the received number; a new position updates the navigation instead.
        if (column == MessagesReceived)
            ui->msgReceivedNumber->setText(PanelValues::frenchCount(count));
        else
            showReceivedNavigation(position, count);
        ui->posMsgReceived->setText(PanelValues::frenchCount(position) + QStringLiteral(" / ") +
                                    PanelValues::frenchCount(count));
        break;
    }
    case MessageLength:
        ui->msgBytesReceived->setText(countText(item, column));
        break;
    case TransferPath:
        ui->fileEmissionPath->setText(text(item, column));
        break;
    case TransferState:
        showTransferState(item, itemClass);
        break;
    case CurrentPacket:
    case TotalPackets:
        showTransferProgress(item);
        break;
    case Data:
        // A new Data value re-runs the selection handler with the shown item as both indexes. The
        // page is then refilled whole, and because the item is unchanged, the data tab the user
        // picked is kept.
        if (isDataClass(itemClass)) {
            const QModelIndex current = panelItem();
            onMainCTViewItemSelectionChanged(current, current);
        }
        break;
    default:
        break;
    }
}

void FS::showTransferState(const QModelIndex& item, int itemClass)
{
    // The state is read as its low byte.
    const quint8 state = quint8(cell(item, PanelColumn::TransferState).toUInt());
    const bool sending = itemClass == MainDTModel::OutputMessage;
    QString shown;
    // The text stays empty only when the state is 1 and the item is not a message.
    if (state != 1 || sending || itemClass == MainDTModel::InputMessage)
        shown = PanelValues::transferStateText(state, sending);
    // Only an output message drives the Send button: state 1 turns it into Cancel and locks the
    // path picker.
    if (sending) {
        ui->fileSendButton->setText(state == 1 ? tr("Cancel") : tr("Send"));
        ui->fileSendButton->setEnabled(true);
        ui->fileEmissionPathButton->setEnabled(state != 1);
    }
    // The progress bar is visible only while the state is 1.
    ui->fileTransferProgressBar->setVisible(state == 1);
    ui->fileTransferState->setText(shown);
}

void FS::showTransferProgress(const QModelIndex& item)
{
    // Both packet counts are read for each write of either one, since the bar needs the pair.
    const quint64 current = PanelValues::readCount(cell(item, PanelColumn::CurrentPacket));
    const quint64 total = PanelValues::readCount(cell(item, PanelColumn::TotalPackets));
    // While the state is 1, the message report is replaced by a live line; with 2.5 s and packets
    // 4 of 10 it reads "Elapsed Time: 2.5 s - Packets: 4 / 10".
    if (quint8(cell(item, PanelColumn::TransferState).toUInt()) == 1) {
        const double seconds = cell(item, PanelColumn::TransferTime).toDouble();
        ui->messageReport->setText(QStringLiteral("Elapsed Time: ") + QString::number(seconds, 'g', 6) +
                                   QStringLiteral(" s - Packets: ") + QString::number(current) + QStringLiteral(" / ") +
                                   QString::number(total));
    }
    // The bar's value is updated in every state, even when the report line is not written.
    ui->fileTransferProgressBar->setValue(PanelValues::transferProgress(current, total));
}

void FS::refreshOverviewColumn(const QModelIndex& item, int column)
{
    // A station whose board link is lost keeps showing the loss, whatever
    // its runner writes while it ends.
    if (isLinkLost(mainCTModel->mapToSource(item))) {
        showOverviewLinkLost();
        return;
    }
    // An unreadable code is passed to the overview as 0.
    if (column == PanelColumn::BaStatusCode) {
        bool ok = false;
        const quint16 code = quint16(text(item, column).toUInt(&ok, 16));
        showOverviewArbiterState(ok ? code : 0);
    } else if (column == PanelColumn::Ch1Active || column == PanelColumn::Ch2Active) {
        // The column picks the channel number, 1 or 2, and the flag is passed as read.
        showOverviewChannelState(column == PanelColumn::Ch1Active ? 1 : 2, cell(item, column).toBool());
    } else if (column == PanelColumn::DeviceTemperature) {
        // The temperature cell is shown as its raw text, with no formatting.
        ui->overviewTemperature->setText(text(item, column));
    }
}
