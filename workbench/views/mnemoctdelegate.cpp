#include "mnemoctdelegate.h"

#include "cellpainting.h"
#include "exactspinbox.h"
#include "mnemocodec.h"
#include "mnemoencoder.h"
#include "mnemoctmodel.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The data type of a Value cell's row; Unknown for any other cell, which
// then gets the default editor and painting.
MnemoType valueCellType(const QModelIndex& index)
{
    if (!index.isValid() || index.column() != MnemoCTModel::ValueColumn)
        return MnemoType::Unknown;
    return MnemoCodec::typeFromName(
        index.sibling(index.row(), MnemoCTModel::TypeColumn).data(Qt::DisplayRole).toString());
}

// Stop - Start + 1 of the row; the line edits allow width div 8 characters
// (Ascii) or width div 4 digits (Hexa).
int rowWidth(const QModelIndex& index)
{
    const auto bit = [&index](int column) {
        return int(index.sibling(index.row(), column).data(Qt::DisplayRole).toUInt());
    };
    return bit(MnemoCTModel::StopBitColumn) - bit(MnemoCTModel::StartBitColumn) + 1;
}

// Every number is edited in an exact spin box: floating values to their last
// digit, 64-bit integers whole, and the narrower integers as the Int64 kind
// limited to their type's range.
bool exactKind(MnemoType type, ExactSpinBox::Kind* kind)
{
    qint64 low = 0;
    quint64 high = 0;
    switch (type) {
    case MnemoType::UInt64:
        *kind = ExactSpinBox::Kind::UInt64;
        return true;
    case MnemoType::Float:
        *kind = ExactSpinBox::Kind::Float;
        return true;
    case MnemoType::Double:
        *kind = ExactSpinBox::Kind::Double;
        return true;
    default:
        *kind = ExactSpinBox::Kind::Int64;
        return MnemoEncoder::integerRange(type, &low, &high);
    }
}

QWidget* makeEditor(MnemoType type, int width, QWidget* parent)
{
    ExactSpinBox::Kind kind = ExactSpinBox::Kind::Double;
    if (type == MnemoType::Bool) {
        auto* box = new QCheckBox(parent);
        box->setChecked(true);
        box->setAutoFillBackground(true);
        return box;
    }
    if (exactKind(type, &kind)) {
        auto* spin = new ExactSpinBox(kind, parent);
        qint64 low = 0;
        quint64 high = 0;
        // UInt64 has a kind of its own; the narrower integers are Int64
        // limited to their type's range.
        if (kind == ExactSpinBox::Kind::Int64 && type != MnemoType::Int64 &&
            MnemoEncoder::integerRange(type, &low, &high))
            spin->setIntegerRange(low, qlonglong(high));
        spin->setAutoFillBackground(true);
        return spin;
    }
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(qMax(0, type == MnemoType::Ascii ? width / 8 : width / 4));
    return edit;
}

// What the editor holds, as the model takes it. A number typed past its
// type's range goes as the text typed, which the owner of the bytes refuses
// with the range named; the 8- to 32-bit integers go as doubles.
QVariant editorValue(MnemoType type, QWidget* editor, int width)
{
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        return QVariant(box->isChecked());
    if (auto* spin = qobject_cast<ExactSpinBox*>(editor)) {
        if (spin->isPastRange())
            return QVariant(spin->text());
        const bool narrow = spin->kind() == ExactSpinBox::Kind::Int64 && type != MnemoType::Int64;
        return narrow ? QVariant(double(spin->value().toLongLong())) : spin->value();
    }
    const QString text = static_cast<QLineEdit*>(editor)->text();
    if (type == MnemoType::Ascii)
        return QVariant(text);
    return QVariant(QStringLiteral("0x") + text.rightJustified(qMax(0, width / 4), QLatin1Char('0')));
}

}  // namespace

MnemoCTDelegate::MnemoCTDelegate(QObject* parent) : BasicTreeDelegate(parent)
{
}

void MnemoCTDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (valueCellType(index) != MnemoType::Bool) {
        BasicTreeDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem panel(option);
    initStyleOption(&panel, index);
    CellPainting::paintCheckBox(painter, panel, index.data(Qt::DisplayRole).toBool());
}

QWidget* MnemoCTDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const MnemoType type = valueCellType(index);
    if (type == MnemoType::Unknown)
        return QStyledItemDelegate::createEditor(parent, option, index);
    return makeEditor(type, rowWidth(index), parent);
}

void MnemoCTDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const MnemoType type = valueCellType(index);
    if (type == MnemoType::Unknown) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QVariant value = MnemoCTModel::cellValue(index);
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        box->setChecked(value.toInt() != 0);
    else if (auto* spin = qobject_cast<ExactSpinBox*>(editor))
        spin->setValue(value);
    else if (type == MnemoType::Hexa)
        static_cast<QLineEdit*>(editor)->setText(value.toString().remove(QStringLiteral("0x")));
    else
        static_cast<QLineEdit*>(editor)->setText(value.toString());
}

void MnemoCTDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const MnemoType type = valueCellType(index);
    if (type == MnemoType::Unknown) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // An editor closed without a change writes nothing, so the owner's bytes
    // are not re-encoded from a value that only looks the same.
    const QVariant value = editorValue(type, editor, rowWidth(index));
    if (!MnemoCTModel::holdsValue(index, value))
        model->setData(index, value, Qt::EditRole);
}

// The press and the double click on the box are taken too, so that neither
// opens an editor over the box the release has just ticked.
bool MnemoCTDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const Qt::ItemFlags flags = model->flags(index);
    if (valueCellType(index) != MnemoType::Bool || !(flags & Qt::ItemIsEditable) || !(flags & Qt::ItemIsEnabled))
        return BasicTreeDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !CellPainting::checkBoxClickRect(option).contains(mouse->pos()))
            return false;
        if (event->type() != QEvent::MouseButtonRelease)
            return true;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    model->setData(index, QVariant(!index.data(Qt::DisplayRole).toBool()), Qt::EditRole);
    return true;
}
