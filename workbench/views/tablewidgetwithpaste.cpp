#include "tablewidgetwithpaste.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>
#include <memory>

namespace {

// Splits at every separator, empty parts kept, then drops the empty parts at the end.
QStringList splitTrimmed(const QString &text, QChar separator)
{
    QStringList parts = text.split(separator);
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

bool isWritable(const QTableWidgetItem *item)
{
    const Qt::ItemFlags needed = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return item && (item->flags() & needed) == needed;
}

struct PastedCell {
    QTableWidgetItem *item;
    QString text;
};

}  // namespace

TableWidgetWithPaste::TableWidgetWithPaste(QWidget *parent)
    : QTableWidget(parent)
{
}

void TableWidgetWithPaste::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else
        QTableWidget::keyPressEvent(event);
}

void TableWidgetWithPaste::copy()
{
    QModelIndexList indexes = selectionModel()->selectedIndexes();
    if (indexes.isEmpty())
        return;
    std::sort(indexes.begin(), indexes.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QString text;
    for (int i = 0; i < indexes.size(); ++i) {
        if (i > 0)
            text += indexes.at(i).row() == indexes.at(i - 1).row() ? QLatin1Char('\t') : QLatin1Char('\n');
        text += indexes.at(i).data(Qt::DisplayRole).toString();
    }
    QApplication::clipboard()->setText(text);
}

void TableWidgetWithPaste::paste()
{
    // Text copied on Windows ends its lines with CR LF.
    QString text = QApplication::clipboard()->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = splitTrimmed(text, QLatin1Char('\n'));
    const QTableWidgetItem *current = currentItem();
    if (lines.isEmpty() || !current)
        return;

    // Every target is checked before the first is written, so a block with
    // one bad cell leaves the grid as it was rather than half pasted.
    QVector<PastedCell> cells;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList texts = splitTrimmed(lines.at(i), QLatin1Char('\t'));
        for (int j = 0; j < texts.size(); ++j) {
            QTableWidgetItem *target = item(current->row() + i, current->column() + j);
            if (!isWritable(target))
                continue;
            if (!acceptsTypedText(indexFromItem(target), texts.at(j))) {
                emit pasteRefused(target->row(), target->column(), texts.at(j));
                return;
            }
            cells.append({target, texts.at(j)});
        }
    }
    for (const PastedCell &cell : cells)
        cell.item->setText(cell.text);
}

// Asks the cell's delegate for the editor it would open and checks the text
// against that editor's length limit and validator. A delegate whose editor
// is no line edit sets no such limits.
bool TableWidgetWithPaste::acceptsTypedText(const QModelIndex &index, const QString &text)
{
    QAbstractItemDelegate *delegate = itemDelegate(index);
    if (!delegate)
        return true;
    std::unique_ptr<QWidget> editor(delegate->createEditor(viewport(), viewOptions(), index));
    const auto *line = qobject_cast<QLineEdit *>(editor.get());
    if (!line)
        return true;
    if (text.size() > line->maxLength())
        return false;
    const QValidator *validator = line->validator();
    if (!validator)
        return true;
    QString probe = text;
    int position = 0;
    return validator->validate(probe, position) == QValidator::Acceptable;
}
