// The variable and message pages of the item controller: design settings as
// text, the live state the station runners write, the data bytes in the hex
// grid and, for messages that carry files, the file transfer. Output pages
// are edited and sent from; input pages are read-only and take their size
// and Mnemonics from the output item that produces them.
#include "FS.h"

#include "designvalue.h"
#include "mainctmodel.h"
#include "panelcolumns.h"
#include "panelvalues.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

namespace {

// Indexes passed to controlStackedWidget->setCurrentIndex: 0 when an input variable has no
// producer, 3 for variable pages and 5 for message pages.
enum Page { NoInfoPage = 0, VariablePage = 3, MessagePage = 5 };

// Reads another column of the item's row through sibling, so callers may pass an index of any
// column. An invalid item gives an invalid sibling and so a null QVariant, which reads as empty
// text, false, or whatever readCount makes of it.
QVariant cell(const QModelIndex& item, int column)
{
    return item.sibling(item.row(), column).data();
}

QString text(const QModelIndex& item, int column)
{
    return cell(item, column).toString();
}

bool flag(const QModelIndex& item, int column)
{
    return cell(item, column).toBool();
}

QString enabledText(bool enabled)
{
    return enabled ? FS::tr("Enabled") : FS::tr("Disabled");
}

QString countText(const QModelIndex& item, int column)
{
    // The cell goes through readCount before frenchCount, so the count is formatted from the
    // parsed number rather than the raw cell text.
    return PanelValues::frenchCount(PanelValues::readCount(cell(item, column)));
}

// A row is shown with its spacer at its working size, hidden with the
// spacer shrunk, so that hidden rows leave no gap.
void showRow(std::initializer_list<QWidget*> widgets, QSpacerItem* spacer, bool shown, int width, int height,
             QSizePolicy::Policy policy)
{
    for (QWidget* widget : widgets)
        widget->setVisible(shown);
    // Only the horizontal size and policy vary; the vertical policy is always Fixed, so a hidden
    // row's 0-high spacer takes no height.
    spacer->changeSize(width, height, policy, QSizePolicy::Fixed);
}

void showRow(std::initializer_list<QWidget*> widgets, QSpacerItem* spacer, bool shown, QSizePolicy::Policy hidden)
{
    // Shown rows get a 40x20 spacer that expands horizontally. Hidden rows get a 0x0 spacer with
    // the caller's horizontal policy.
    showRow(widgets, spacer, shown, shown ? 40 : 0, shown ? 20 : 0, shown ? QSizePolicy::Expanding : hidden);
}

QString refreshmentText(const QModelIndex& producer)
{
    if (!flag(producer, PanelColumn::VarOutRefreshmentEnabled))
        return FS::tr("Disabled");
    // The period is shown as its cell text, unparsed: enabled, period "100" and dynamic give "100
    // ms (Dynamic)".
    QString shown = text(producer, PanelColumn::VarOutRefreshmentPeriod) + QStringLiteral(" ms");
    if (flag(producer, PanelColumn::VarOutDynamicRefreshment))
        shown += QStringLiteral(" (Dynamic)");
    return shown;
}

// The report code as later steps use it: unreadable counts as 0.
quint32 reportCode(const QModelIndex& item)
{
    bool ok = false;
    // Parsed as hexadecimal: "1A" gives 26, while an empty or non-hex text leaves ok false and so
    // gives 0.
    const quint32 code = text(item, PanelColumn::ReportCode).toUInt(&ok, 16);
    return ok ? code : 0;
}

bool sameAddresses(const QModelIndex& a, const QModelIndex& b)
{
    // The four address cells are compared as text, so "1" and "01" count as different addresses.
    for (int column : {PanelColumn::SourceSegment, PanelColumn::SourceId, PanelColumn::DestinationSegment,
                       PanelColumn::DestinationId})
        if (text(a, column) != text(b, column))
            return false;
    return true;
}

} // namespace

// False when an input variable has no producer: page 0 is shown instead.
bool FS::fillVariablePage(const QModelIndex& item, int itemClass)
{
    const bool output = itemClass == MainDTModel::OutputVariable;
    const QModelIndex design = mainCTModel->mapToSource(item);
    // For an output variable the item is its own producer, read through the design-side index.
    QModelIndex producer = design;
    if (!output) {
        // The producer starts invalid: if the input's identifier cannot be read, the page is still
        // filled, and every producer field reads empty or false.
        producer = QModelIndex();
        bool ok = false;
        const quint16 id = DesignValue::readIdentifier(text(item, PanelColumn::VarInId), &ok);
        if (ok) {
            const QList<QModelIndex> producers = mainDTModel->getVariableIndexes(id, MainDTModel::OutputVariable);
            if (producers.isEmpty()) {
                ui->controlStackedWidget->setCurrentIndex(NoInfoPage);
                // The caller is told the page could not be filled; page 0 is already current.
                return false;
            }
            // When several output variables share the identifier, the first one found supplies the
            // size, refreshment and Mnemonics.
            producer = producers.first();
        }
    }
    ui->variableDirection->setText(text(item, PanelColumn::VariableDirection));
    // Output and input variables keep their identifier in different columns.
    ui->variableId->setText(text(item, output ? PanelColumn::VarOutId : PanelColumn::VarInId));
    ui->variablePdu->setText(text(producer, PanelColumn::VarOutPdu));
    ui->variableLength->setText(text(producer, PanelColumn::VarOutLength) + QStringLiteral(" byte(s)"));
    ui->variableRefreshment->setText(refreshmentText(producer));
    // Promptness belongs to the input item itself, unlike refreshment, which is read from the
    // producer.
    ui->variablePromptness->setText(flag(item, PanelColumn::VarInPromptnessEnabled)
                                        ? text(item, PanelColumn::VarInPromptnessPeriod) + QStringLiteral(" ms")
                                        : tr("Disabled"));
    ui->variableApListEmission->setText(enabledText(flag(item, PanelColumn::VarOutAperiodicRequestEnabled)));
    ui->variableMsgEmission->setText(flag(item, PanelColumn::VarOutMsgTransferEnabled)
                                         ? text(item, PanelColumn::VarOutMsgTransferType) + QStringLiteral(" (Channel ") +
                                               text(item, PanelColumn::VarOutMsgTransferChannel) + QLatin1Char(')')
                                         : tr("Disabled"));
    ui->variableMsgReception->setText(enabledText(flag(item, PanelColumn::VarMsgReceptionEnabled)));
    ui->variableReport->setText(PanelValues::reportText(text(item, PanelColumn::ReportCode), true));
    // The live refreshment and promptness states are refreshed after the design texts, before the
    // page is laid out.
    for (int column : {PanelColumn::Refreshment, PanelColumn::Promptness})
        refreshPanelColumn(item, itemClass, column);

    // The length is masked to 16 bits: a cell of 70000 gives 4464, and an invalid producer gives
    // 0.
    const int length = int(cell(producer, PanelColumn::VarOutLength).toUInt() & 0xFFFFu);
    const QByteArray bytes = PanelValues::dataBytes(text(item, PanelColumn::Data), length);
    // The grid's third argument follows the direction, as on the message page.
    updateHexaTableWidget(ui->hexaVarTableWidget, bytes, output, QByteArray(), nullptr);
    fixHexGridSize(ui->hexaVarTableWidget);
    if (output)
        ui->sendVarDataButton->setText(tr("Apply"));
    // Mnemonics are loaded from the producer, so an input page decodes its bytes with the output
    // item's Mnemonics.
    loadLinkedMnemos(producer, MainDTModel::ClassT(itemClass), bytes);
    // The grid is always shown on output pages. On input pages it is shown only while the report
    // code reads as 0, and an unreadable code also counts as 0.
    layoutVariablePage(output, flag(producer, PanelColumn::VarOutRefreshmentEnabled),
                       !output && flag(item, PanelColumn::VarInPromptnessEnabled),
                       output || reportCode(item) == 0);
    // The page is switched to only after every field and row is set.
    ui->controlStackedWidget->setCurrentIndex(VariablePage);
    return true;
}

void FS::layoutVariablePage(bool output, bool refreshmentRow, bool promptnessRow, bool grid)
{
    // The promptness row is shown only on input pages; the two emission rows below are shown only
    // on output pages.
    showRow({ui->variablePromptnessLabel, ui->variablePromptness}, ui->variablePromptnessRowSpacer, !output,
            QSizePolicy::Fixed);
    showRow({ui->variableApListEmissionLabel, ui->variableApListEmission}, ui->variableApListEmissionRowSpacer,
            output, QSizePolicy::Fixed);
    showRow({ui->variableMsgEmissionLabel, ui->variableMsgEmission}, ui->variableMsgEmissionRowSpacer, output,
            QSizePolicy::Fixed);
    // A hidden refreshment status row keeps an Expanding spacer. A hidden promptness row's spacer
    // is Fixed on output pages and Expanding on input pages.
    showRow({ui->refreshmentStatusLabel, ui->refreshmentStatusIcon}, ui->refreshmentStatusRowSpacer, refreshmentRow,
            QSizePolicy::Expanding);
    showRow({ui->promptnessStatusLabel, ui->promptnessStatusIcon}, ui->promptnessStatusRowSpacer, promptnessRow,
            output ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    ui->hexaVarTableWidget->setVisible(grid);
    ui->sendVarDataButton->setVisible(output);
    ui->resetVarDataButton->setVisible(output);
    // changeSize alone does not relayout; invalidating makes the page's layout take up the new
    // spacer sizes and visibility.
    ui->variablePage->layout()->invalidate();
}

void FS::fillMessagePage(const QModelIndex& item, int itemClass)
{
    const bool output = itemClass == MainDTModel::OutputMessage;
    ui->messageName->setText(text(item, PanelColumn::Object));
    // Addresses read as, for example, "Segment 2 - ID 5".
    ui->messageSrcAdd->setText(QStringLiteral("Segment ") + text(item, PanelColumn::SourceSegment) +
                               QStringLiteral(" - ID ") + text(item, PanelColumn::SourceId));
    ui->messageDestAdd->setText(QStringLiteral("Segment ") + text(item, PanelColumn::DestinationSegment) +
                                QStringLiteral(" - ID ") + text(item, PanelColumn::DestinationId));
    ui->messageFileTransfer->setText(enabledText(flag(item, PanelColumn::FileTransferEnabled)));
    ui->messageReport->setText(PanelValues::reportText(text(item, PanelColumn::ReportCode), false));
    const QString data = text(item, PanelColumn::Data);
    if (output) {
        ui->messageChannelEmission->setText(text(item, PanelColumn::ChannelType) + QStringLiteral(" (ch. ") +
                                            text(item, PanelColumn::ChannelNumber) + QLatin1Char(')'));
        ui->messageAck->setText(enabledText(flag(item, PanelColumn::AcknowledgmentEnabled)));
        ui->msgSentNumber->setText(countText(item, PanelColumn::MessagesSent));
        // A file goes out one byte at a time; this re-enters through the
        // byte count's change, which rebuilds the page with one byte.
        if (flag(item, PanelColumn::FileTransferEnabled))
            ui->msgBytesToSend->setCurrentIndex(0);
        // The byte count comes from the combo's item data, not its text.
        const int length = ui->msgBytesToSend->currentData().toInt();
        const QByteArray bytes = PanelValues::dataBytes(data, length);
        updateHexaTableWidget(ui->hexaMsgTableWidget, bytes, true, QByteArray(), nullptr);
        // "Send *" marks data whose token count differs from the chosen length: for example, 3
        // tokens while 8 bytes are chosen.
        ui->sendMsgDataButton->setText(PanelValues::dataTokenCount(data) == length ? tr("Send") : tr("Send *"));
        // An output message decodes with its own Mnemonics, through its design-side index.
        loadLinkedMnemos(mainCTModel->mapToSource(item), MainDTModel::OutputMessage, bytes);
    } else {
        ui->msgBytesReceived->setText(countText(item, PanelColumn::MessageLength));
        ui->msgReceivedNumber->setText(countText(item, PanelColumn::MessagesReceived));
        ui->posMsgReceived->setText(countText(item, PanelColumn::MessagePosition) + QStringLiteral(" / ") +
                                    countText(item, PanelColumn::MessagesReceived));
        // Same 16-bit mask as the variable page, applied to the received length.
        const int length = int(cell(item, PanelColumn::MessageLength).toUInt() & 0xFFFFu);
        const QByteArray bytes = PanelValues::dataBytes(data, length);
        updateHexaTableWidget(ui->hexaMsgTableWidget, bytes, false, QByteArray(), nullptr);
        const QModelIndex design = mainCTModel->mapToSource(item);
        // The producer of an input message is the first output message whose four address texts
        // match the input's. If none matches, no Mnemonics are loaded.
        for (const QModelIndex& producer : mainDTModel->getClassTypeIndexes(MainDTModel::OutputMessage, QModelIndex()))
            if (sameAddresses(producer, design)) {
                loadLinkedMnemos(producer, MainDTModel::InputMessage, bytes);
                break;
            }
    }
    layoutMessagePage(output);
    fixHexGridSize(ui->hexaMsgTableWidget);
    // Navigation applies only to the received history, so output pages skip it.
    if (!output)
        showReceivedNavigation(PanelValues::readCount(cell(item, PanelColumn::MessagePosition)),
                               PanelValues::readCount(cell(item, PanelColumn::MessagesReceived)));
    // This may write the reception folder into the model, so it runs after the rest of the page is
    // filled.
    fillFileTransferPart(item, output);
    ui->controlStackedWidget->setCurrentIndex(MessagePage);
}

void FS::layoutMessagePage(bool output)
{
    const QSizePolicy::Policy expanding = QSizePolicy::Expanding;
    showRow({ui->messageChannelEmissionLabel, ui->messageChannelEmission}, ui->messageChannelEmissionRowSpacer, output,
            expanding);
    showRow({ui->messageAckLabel, ui->messageAck}, ui->messageAckRowSpacer, output, expanding);
    showRow({ui->msgSentNumberLabel, ui->msgSentNumber}, ui->msgSentNumberRowSpacer, output, expanding);
    showRow({ui->msgReceivedNumberLabel, ui->msgReceivedNumber}, ui->msgReceivedNumberRowSpacer, !output, expanding);
    ui->msgBytesToSend->setVisible(output);
    ui->msgBytesReceived->setVisible(!output);
    for (QWidget* widget : {ui->sendMsgDataButton, ui->purgeMsgButton, ui->resetMsgDataButton})
        widget->setVisible(output);
    for (QWidget* widget : {static_cast<QWidget*>(ui->previousMsgReceivedButton),
                            static_cast<QWidget*>(ui->nextMsgReceivedButton),
                            static_cast<QWidget*>(ui->posMsgReceived), static_cast<QWidget*>(ui->eraseMsgButton)})
        widget->setVisible(!output);
    const QSizePolicy::Policy fixed = QSizePolicy::Fixed;
    ui->msgDataButtonsGapSpacer->changeSize(output ? 285 : 0, output ? 20 : 0, fixed, fixed);
    ui->msgDataButtonsRowSpacer->changeSize(output ? 40 : 0, output ? 20 : 0, output ? expanding : fixed, fixed);
    ui->msgHistoryNavGapSpacer->changeSize(output ? 0 : 20, output ? 0 : 20, fixed, fixed);
    ui->msgHistoryEraseGapSpacer->changeSize(output ? 0 : 205, output ? 0 : 20, fixed, fixed);
    ui->msgHistoryRowSpacer->changeSize(output ? 0 : 40, output ? 0 : 20, expanding, fixed);
    ui->messagePage->layout()->invalidate();
}

void FS::showReceivedNavigation(quint64 position, quint64 count)
{
    // Positions count from 1. Position 3 of 5 enables both arrows, position 5 of 5 only Previous,
    // and a count below 2 disables both. A count of 0 also disables Erase.
    ui->eraseMsgButton->setEnabled(count != 0);
    ui->previousMsgReceivedButton->setEnabled(position >= 2);
    ui->nextMsgReceivedButton->setEnabled(position != count);
    if (count < 2) {
        ui->previousMsgReceivedButton->setEnabled(false);
        ui->nextMsgReceivedButton->setEnabled(false);
    }
}

void FS::fillFileTransferPart(const QModelIndex& item, bool output)
{
    // Page 0 of msgStackedWidget holds no transfer view; page 1 is the transfer view.
    if (!flag(item, PanelColumn::FileTransferEnabled)) {
        ui->msgStackedWidget->setCurrentIndex(0);
        return;
    }
    if (output) {
        // An empty path on an input message is filled once, through the model, from the parameters
        // page's folder; a path already set is kept.
        ui->fileEmissionPath->setText(text(item, PanelColumn::TransferPath));
    } else if (text(item, PanelColumn::TransferPath).isEmpty()) {
        // Received files go to the reception folder of the parameters page.
        mainCTModel->setData(item.sibling(item.row(), PanelColumn::TransferPath), ui->fileReceptionDir->text(),
                             Qt::EditRole);
    }
    // The transfer state is shown for the message's direction, derived from output.
    showTransferState(item, output ? MainDTModel::OutputMessage : MainDTModel::InputMessage);
    ui->fileEmissionWidget->setVisible(output);
    // The bar's value comes from the current and total packet counts, both parsed by readCount
    // before transferProgress combines them.
    ui->fileTransferProgressBar->setValue(
        PanelValues::transferProgress(PanelValues::readCount(cell(item, PanelColumn::CurrentPacket)),
                                      PanelValues::readCount(cell(item, PanelColumn::TotalPackets))));
    ui->msgStackedWidget->setCurrentIndex(1);
}
