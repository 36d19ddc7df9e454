// The byte grids of the variable and message panels: their fill, the user's
// edits of a cell, and the apply, send and reset commands that act on them.
// An edit stays in the grid (bold cell, " *" on the button) until it is
// applied or sent.
#include "FS.h"

#include "mainctmodel.h"
#include "panelcolumns.h"
#include "panelvalues.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace {

constexpr int kGridSide = 16;
constexpr int kGridBytes = kGridSide * kGridSide;

QTableWidgetItem* gridItem(QTableWidget* grid, int k)
{
    QTableWidgetItem* item = grid->item(k / kGridSide, k % kGridSide);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        grid->setItem(k / kGridSide, k % kGridSide, item);
    }
    return item;
}

// Two digits, bold when changed, fit a cell in the grid's own font (which
// may be larger than the form's 28 pixels allow) without being elided.
void widenColumnsForTwoDigits(QTableWidget* grid)
{
    QFont bold = grid->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QString digits = QStringLiteral("0123456789ABCDEF");
    int widest = 0;
    for (QChar high : digits)
        for (QChar low : digits)
            widest = std::max(widest, metrics.horizontalAdvance(QString(high) + low));
    // Both text margins of the item delegate, the grid line and a pixel of
    // rounding of the eliding measure.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int width = widest + 2 * margin + 2;
    for (int column = 0; column < grid->columnCount(); ++column)
        if (grid->columnWidth(column) < width)
            grid->setColumnWidth(column, width);
}

} // namespace

void FS::updateHexaTableWidget(QTableWidget* table, const QByteArray& data, bool editable, const QByteArray& previous,
                               bool* changed)
{
    if (data.isEmpty()) {
        for (int row = 0; row < kGridSide; ++row)
            table->setRowHidden(row, true);
        return;
    }
    if (changed && data.size() == previous.size())
        *changed = data != previous;

    // The program's own writes are no user edits.
    disconnect(table, &QTableWidget::cellChanged, this, &FS::onHexaTableCellChanged);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable)
        flags |= Qt::ItemIsEditable;
    int lastRow = 0;
    for (int k = 0; k < kGridBytes; ++k) {
        QTableWidgetItem* item = gridItem(table, k);
        if (k >= data.size()) {
            item->setData(Qt::EditRole, QVariant());
            item->setFlags(Qt::NoItemFlags);
            continue;
        }
        const quint8 byte = static_cast<quint8>(data.at(k));
        QFont font = item->font();
        font.setBold(PanelValues::cellByte(item->text()) != byte);
        item->setData(Qt::EditRole, PanelValues::byteText(byte));
        item->setFlags(flags);
        item->setFont(font);
        lastRow = k / kGridSide;
    }
    for (int row = 0; row < kGridSide; ++row)
        table->setRowHidden(row, row > lastRow);
    connect(table, &QTableWidget::cellChanged, this, &FS::onHexaTableCellChanged, Qt::UniqueConnection);
}

// The grid is as large as its shown cells plus the room of its headers and
// frame, at least 40 pixels. The styled headers are padded and need more than
// that; a grid smaller than its cells puts them under its own scroll bars.
void FS::fixHexGridSize(QTableWidget* grid)
{
    widenColumnsForTwoDigits(grid);
    const int frame = 2 * grid->frameWidth();
    const QHeaderView* columns = grid->horizontalHeader();
    const QHeaderView* rows = grid->verticalHeader();
    const int rowHeaderWidth = rows->isHidden() ? 0 : rows->sizeHint().width();
    const int columnHeaderHeight = columns->isHidden() ? 0 : columns->sizeHint().height();
    grid->setFixedSize(columns->length() + std::max(40, rowHeaderWidth + frame),
                       rows->length() + std::max(40, columnHeaderHeight + frame));
}

void FS::onHexaTableCellChanged(int row, int column)
{
    QTableWidget* grid = nullptr;
    switch (panelClass()) {
    case MainDTModel::OutputVariable:
        grid = ui->hexaVarTableWidget;
        ui->sendVarDataButton->setText(tr("Apply *"));
        break;
    case MainDTModel::OutputMessage:
        grid = ui->hexaMsgTableWidget;
        ui->sendMsgDataButton->setText(tr("Send *"));
        break;
    default:
        return;
    }
    QTableWidgetItem* item = grid->item(row, column);
    if (!item)
        return;
    // Writing the cleaned text back is not another edit.
    const QSignalBlocker blocker(grid);
    QFont font = item->font();
    font.setBold(true);
    item->setText(PanelValues::byteText(PanelValues::cellByte(item->text())));
    item->setFont(font);
}

void FS::onSendDataButtonClicked()
{
    const int itemClass = panelClass();
    QTableWidget* grid = nullptr;
    if (itemClass == MainDTModel::OutputVariable) {
        grid = ui->hexaVarTableWidget;
        ui->sendVarDataButton->setText(tr("Apply"));
    } else if (itemClass == MainDTModel::OutputMessage) {
        grid = ui->hexaMsgTableWidget;
        ui->sendMsgDataButton->setText(tr("Send"));
    } else {
        return;
    }
    disconnect(grid, &QTableWidget::cellChanged, this, &FS::onHexaTableCellChanged);
    QFont plain = grid->font();
    plain.setBold(false);
    QString data;
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            QTableWidgetItem* item = grid->item(row, column);
            if (!item || item->text().isEmpty())
                continue;
            item->setFont(plain);
            data += item->text() + QLatin1Char(' ');
        }
    }
    // For an output variable this write is the command: its runner produces
    // the Data column.
    writePanelCell(PanelColumn::Data, data);
    connect(grid, &QTableWidget::cellChanged, this, &FS::onHexaTableCellChanged, Qt::UniqueConnection);
    if (itemClass == MainDTModel::OutputMessage) {
        const QModelIndex item = panelItem();
        emit sendMsgCmdClicked(panelStation(item, itemClass), mainCTModel->mapToSource(item));
    }
}

// Zeros shown, not sent: they go out with the next apply or send.
void FS::onResetDataButtonClicked()
{
    const int itemClass = panelClass();
    QTableWidget* grid = nullptr;
    int length = 0;
    if (itemClass == MainDTModel::OutputMessage) {
        grid = ui->hexaMsgTableWidget;
        length = ui->msgBytesToSend->currentData().toInt();
    } else if (itemClass == MainDTModel::OutputVariable) {
        grid = ui->hexaVarTableWidget;
        const QModelIndex item = panelItem();
        length = item.sibling(item.row(), PanelColumn::VarOutLength).data().toUInt() & 0xFFFFu;
    }
    if (!grid || length <= 0)
        return;
    bool anyNonZero = false;
    for (int k = 0; k < qMin(length, kGridBytes) && !anyNonZero; ++k) {
        const QTableWidgetItem* item = grid->item(k / kGridSide, k % kGridSide);
        anyNonZero = item && PanelValues::cellByte(item->text()) != 0;
    }
    if (anyNonZero)
        updateHexaTableWidget(grid, QByteArray(length, '\0'), true, QByteArray(), nullptr);
}
