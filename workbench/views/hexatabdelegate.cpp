/*
 * Each cell gets a line edit capped at two characters; its validator is parented to the editor, so
 * it is deleted along with it.
 */
#include "hexatabdelegate.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

HexaTabDelegate::HexaTabDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

QWidget *HexaTabDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                       const QModelIndex &) const
{
    auto *editor = new QLineEdit(parent);
    editor->setMaxLength(2);
    // Zero or one digit also passes, so the cell can be emptied or filled one digit at a time.
    static const QRegularExpression kHexByte(QStringLiteral("[0-9A-Fa-f]{0,2}"));
    editor->setValidator(new QRegularExpressionValidator(kHexByte, editor));
    return editor;
}
