// The commands of the item controller panels. Each turns a click into one of
// the window's command signals, carrying design-model indexes, which every
// station runner receives while the network is connected and carries out
// for its own station only. Commands for a class other than the current
// item's (a stale button) do nothing.
#include "FS.h"

#include "BusKern.h"
#include "designvalue.h"
#include "dialogprovider.h"
#include "mainctmodel.h"
#include "mnemoctmodel.h"
#include "panelcolumns.h"
#include "panelvalues.h"
#include "runnertext.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>

namespace {

QVariant cell(const QModelIndex& item, int column)
{
    // The call reads the display data of another column in the same row; an invalid item gives an
    // invalid QVariant.
    return item.sibling(item.row(), column).data();
}

// Medium command words in the order of the medium command list.
const quint16 kMediumCommandWords[] = {0x10, 0x20, 0x40, 0x09, 0x06, 0x05};

struct ArbiterCommand {
    const char* sender;
    int code;
};

// Each entry maps a sender's object name to the arbiter code emitted with baCmdClicked.
const ArbiterCommand kPanelArbiterCommands[] = {
    {"baStartButton", 0}, {"baContinueButton", 1}, {"baToggleButton", 2}, {"baStopButton", 3}};
// The overview's action and its button send the same code, 0 for the start pair and 3 for the stop
// pair.
const ArbiterCommand kOverviewArbiterCommands[] = {
    {"actionStartBa", 0}, {"overviewBaStartButton", 0}, {"actionStopBa", 3}, {"overviewBaStopButton", 3}};

// The first entry whose name equals the sender's object name gives the code. A null sender or an
// unknown name gives -1.
template <size_t N>
int arbiterCode(const QObject* sender, const ArbiterCommand (&commands)[N])
{
    if (!sender)
        return -1;
    for (const ArbiterCommand& command : commands)
        if (sender->objectName() == QLatin1String(command.sender))
            return command.code;
    return -1;
}

// Gives 1 when the list's mode text is "Urgent" in any case, such as "URGENT". Any other text,
// empty included, gives 0.
quint8 aperiodicPriority(const QModelIndex& list)
{
    return cell(list, PanelColumn::AperListMode).toString().compare(QLatin1String("Urgent"), Qt::CaseInsensitive) == 0
               ? 1
               : 0;
}

} // namespace

void FS::onMsgBytesToSendChanged(int)
{
    if (panelClass() != MainDTModel::OutputMessage)
        return;
    const QModelIndex current = ui->mainCTView->currentIndex();
    // The call passes the current item as both current and previous, which rebuilds the
    // output-message panel for the new byte count.
    onMainCTViewItemSelectionChanged(current, current);
}

void FS::onDataRenderingChanged(const QString& text)
{
    // The sender's name picks the table; any other sender, or none, changes nothing.
    const QString name = sender() ? sender()->objectName() : QString();
    MnemoCTModel* model = nullptr;
    QTreeView* view = nullptr;
    if (name == QLatin1String("variableDataRendering")) {
        model = varMnemoCTModel;
        view = ui->varMnemoCTView;
    } else if (name == QLatin1String("messageDataRendering")) {
        model = msgMnemoCTModel;
        view = ui->msgMnemoCTView;
    } else {
        return;
    }
    // "All" shows every row. Any other text hides each row whose column 7 text differs from it
    // exactly.
    const bool all = text == QLatin1String("All");
    for (int row = 0; row < model->rowCount(); ++row)
        view->setRowHidden(row, QModelIndex(), !all && model->index(row, 7).data().toString() != text);
    emit model->layoutChanged();
}

void FS::onPurgeMsgButtonClicked()
{
    if (panelClass() != MainDTModel::OutputMessage)
        return;
    const QModelIndex item = panelItem();
    // The channel number is narrowed to quint8. The panel's sent count and report are then reset
    // without waiting for the runner.
    emit purgeMsgCmdClicked(panelStation(item, MainDTModel::OutputMessage),
                            quint8(cell(item, PanelColumn::ChannelNumber).toUInt()));
    writePanelCell(PanelColumn::MessagesSent, 0);
    writePanelCell(PanelColumn::ReportCode, QStringLiteral("-"));
}

void FS::onEraseMsgButtonClicked()
{
    if (panelClass() != MainDTModel::InputMessage)
        return;
    const QModelIndex item = panelItem();
    // The runner gets the design-model index, not the control tree's index.
    emit eraseMsgCmdClicked(panelStation(item, MainDTModel::InputMessage), mainCTModel->mapToSource(item));
    writePanelCell(PanelColumn::MessagePosition, 0);
    writePanelCell(PanelColumn::MessagesReceived, 0);
    writePanelCell(PanelColumn::ReportCode, QStringLiteral("-"));
    writePanelCell(PanelColumn::MessageLength, 0);
    writePanelCell(PanelColumn::Data, QString());
    ui->previousMsgReceivedButton->setEnabled(false);
    ui->nextMsgReceivedButton->setEnabled(false);
    ui->eraseMsgButton->setEnabled(false);
}

void FS::onPreviousMsgReceivedButton()
{
    if (panelClass() != MainDTModel::InputMessage)
        return;
    const QModelIndex item = panelItem();
    // Positions below 2 have no earlier message to ask for. From position 5, for example, the
    // request is for 4.
    const quint64 position = PanelValues::readCount(cell(item, PanelColumn::MessagePosition));
    if (position < 2)
        return;
    emit msgHistoricCmdClicked(panelStation(item, MainDTModel::InputMessage), mainCTModel->mapToSource(item),
                               quint16(position - 1));
}

void FS::onNextMsgReceivedButton()
{
    if (panelClass() != MainDTModel::InputMessage)
        return;
    const QModelIndex item = panelItem();
    const quint64 position = PanelValues::readCount(cell(item, PanelColumn::MessagePosition));
    const quint64 count = PanelValues::readCount(cell(item, PanelColumn::MessagesReceived));
    // At the last received message nothing is asked for: 3 of 3 stops, while 2 of 3 asks for 3.
    if (position >= count)
        return;
    emit msgHistoricCmdClicked(panelStation(item, MainDTModel::InputMessage), mainCTModel->mapToSource(item),
                               quint16(position + 1));
}

// The runner's answer to a request for a received message.
void FS::onMsgHistoric(const QModelIndex& message, quint16 position, QList<quint8> bytes)
{
    // The design index is mapped back to the control tree. An answer for a row that is no longer
    // the panel's item is dropped.
    const QModelIndex shown = mainCTModel->mapFromSource(message);
    if (!shown.isValid() || shown.sibling(shown.row(), 0) != panelItem())
        return;  // the user has left that panel
    QByteArray data;
    for (quint8 byte : bytes)
        data.append(char(byte));
    // The design model is written, and the control tree shows the change through its mapping.
    mainDTModel->setData(message.sibling(message.row(), PanelColumn::MessagePosition), position, Qt::DisplayRole);
    mainDTModel->setData(message.sibling(message.row(), PanelColumn::MessageLength), bytes.size(), Qt::DisplayRole);
    mainDTModel->setData(message.sibling(message.row(), PanelColumn::Data),
                         RunnerText::dataText(reinterpret_cast<const unsigned char*>(data.constData()), data.size()),
                         Qt::DisplayRole);
    updateHexaTableWidget(ui->hexaMsgTableWidget, data, false, QByteArray(), nullptr);
    fixHexGridSize(ui->hexaMsgTableWidget);
}

void FS::onFileEmissionPathButtonClicked()
{
    if (panelClass() != MainDTModel::OutputMessage)
        return;
    // A cancelled dialog returns an empty path, and the path already entered stays.
    const QString path = dialogProvider->openFileName(this, tr("Send File"), QDir::homePath(), QString());
    if (!path.isEmpty())
        writePanelCell(PanelColumn::TransferPath, path);
}

void FS::onFileSendButtonClicked()
{
    if (panelClass() != MainDTModel::OutputMessage)
        return;
    const QModelIndex item = panelItem();
    const QModelIndex station = panelStation(item, MainDTModel::OutputMessage);
    const QModelIndex message = mainCTModel->mapToSource(item);
    // While the low byte of the transfer state is 1, for example 0x101 & 0xFF, the button aborts
    // the transfer instead of sending.
    if ((cell(item, PanelColumn::TransferState).toUInt() & 0xFFu) == 1) {
        emit abortFileCmdClicked(station, message);
        return;
    }
    // The path is checked only when the user clicks.
    if (QFileInfo::exists(cell(item, PanelColumn::TransferPath).toString()))
        emit sendFileCmdClicked(station, message);
    else
        dialogProvider->warning(this, QStringLiteral("Ferroscope"),
                                tr("Impossible to send the file. The path doesn't exist."));
}

// Connected, the station's runner sets the LED; disconnected, the board is
// opened for the change. A failure leaves the LED and the design as they were.
void FS::onRgbColorChanged()
{
    // An empty combo gives -1, which is refused.
    const int colour = ui->rgbColor->currentIndex();
    if (panelClass() != MainDTModel::Station || colour < 0)
        return;
    const QModelIndex item = panelItem();
    if (networkConnected) {
        emit rgbColorCmdChanged(panelStation(item, MainDTModel::Station), LED_RGB_COLOR(colour));
        return;
    }
    // "USB" selects device type 2; any other text selects 1.
    const int32_t type = cell(item, PanelColumn::DeviceType).toString() == QLatin1String("USB") ? 2 : 1;
    const uint8_t index = uint8_t(cell(item, PanelColumn::DeviceIndex).toUInt());
    // error starts non-zero, so the change goes ahead only if the open sets it to 0.
    QDX_ERROR_CODE error = 1;
    buskern_device_handle handle = buskern_device_open(type, index, &error);
    if (error != 0)
        return;
    // The panel cell shows the new colour only when the board accepted it.
    if (buskern_set_rgb_led(handle, LED_RGB_COLOR(colour)) == 0)
        writePanelCell(PanelColumn::DeviceColor, rgbColorMap.value(quint8(colour)));
    // The handle is closed whether or not the colour was set.
    buskern_device_close(handle);
}

void FS::onBaCmdClicked()
{
    const int code = arbiterCode(sender(), kPanelArbiterCommands);
    if (panelClass() != MainDTModel::Station || code < 0)
        return;
    emit baCmdClicked(panelStation(panelItem(), MainDTModel::Station), code);
}

// The overview's station, whatever item the control tree shows.
void FS::onOverviewBaCmdClicked()
{
    const QString name = ui->overviewStation->currentText();
    const int code = arbiterCode(sender(), kOverviewArbiterCommands);
    if (code < 0)
        return;
    // The first attached station whose Object cell matches the combo text receives the command. If
    // none matches, nothing is emitted.
    for (const QModelIndex& station : getCadriloAttachedList())
        if (cell(station, PanelColumn::Object).toString() == name) {
            emit baCmdClicked(station, code);
            return;
        }
}

void FS::onSendMediumCmdClicked()
{
    const int entry = ui->mediumCmd->currentIndex();
    // The bounds check guards the lookup. For example, entry 3, "Activate Channel 1 Only", sends
    // 0x09.
    if (panelClass() != MainDTModel::Station || entry < 0 || entry >= int(std::size(kMediumCommandWords)))
        return;
    emit sendMediumCmdClicked(panelStation(panelItem(), MainDTModel::Station), kMediumCommandWords[entry]);
}

void FS::onSendAperListButtonClicked()
{
    if (panelClass() != MainDTModel::AperiodicList)
        return;
    const QModelIndex item = panelItem();
    QList<quint16> identifiers;
    // Identifiers come in list order from UserRole + 1 of each entry. Unreadable entries are
    // skipped, so the list sent can be shorter than the one shown.
    for (int i = 0; i < ui->aperiodicListWidget->count(); ++i) {
        bool ok = false;
        const quint16 id =
            DesignValue::readIdentifier(ui->aperiodicListWidget->item(i)->data(Qt::UserRole + 1).toString(), &ok);
        if (ok)
            identifiers.append(id);
    }
    emit sendAperiodicListCmdClicked(panelStation(item, MainDTModel::AperiodicList), identifiers,
                                     aperiodicPriority(item));
}

void FS::onPurgeAperListButtonClicked()
{
    if (panelClass() != MainDTModel::AperiodicList)
        return;
    const QModelIndex item = panelItem();
    // The purge carries the same priority as a send, taken from the list's mode.
    emit purgeAperiodicListCmdClicked(panelStation(item, MainDTModel::AperiodicList), aperiodicPriority(item));
}
