#include "mnemoctdelegate.h"

#include "cellpainting.h"
#include "exactspinbox.h"
#include "mnemocodec.h"
#include "mnemoctmodel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>

#include <cmath>
#include <limits>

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

// The integer types that a double holds exactly, with their ranges.
bool doubleRange(MnemoType type, double* low, double* high)
{
    switch (type) {
    case MnemoType::UInt8:
        *low = 0, *high = 255;
        return true;
    case MnemoType::UInt16:
        *low = 0, *high = 65535;
        return true;
    case MnemoType::UInt32:
        *low = 0, *high = 4294967295.0;
        return true;
    case MnemoType::Int8:
        *low = -128, *high = 127;
        return true;
    case MnemoType::Int16:
        *low = -32768, *high = 32767;
        return true;
    case MnemoType::Int32:
        *low = -2147483648.0, *high = 2147483647.0;
        return true;
    default:
        return false;
    }
}

bool exactKind(MnemoType type, ExactSpinBox::Kind* kind)
{
    switch (type) {
    case MnemoType::UInt64:
        *kind = ExactSpinBox::Kind::UInt64;
        return true;
    case MnemoType::Int64:
        *kind = ExactSpinBox::Kind::Int64;
        return true;
    case MnemoType::Float:
        *kind = ExactSpinBox::Kind::Float;
        return true;
    case MnemoType::Double:
        *kind = ExactSpinBox::Kind::Double;
        return true;
    default:
        return false;
    }
}

QWidget* makeEditor(MnemoType type, int width, QWidget* parent)
{
    double low = 0;
    double high = 0;
    ExactSpinBox::Kind kind = ExactSpinBox::Kind::Double;
    if (type == MnemoType::Bool) {
        auto* box = new QCheckBox(parent);
        box->setChecked(true);
        box->setAutoFillBackground(true);
        return box;
    }
    if (doubleRange(type, &low, &high)) {
        auto* spin = new QDoubleSpinBox(parent);
        spin->setDecimals(0);
        spin->setRange(low, high);
        spin->setAutoFillBackground(true);
        return spin;
    }
    if (exactKind(type, &kind)) {
        auto* spin = new ExactSpinBox(kind, parent);
        spin->setAutoFillBackground(true);
        return spin;
    }
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(qMax(0, type == MnemoType::Ascii ? width / 8 : width / 4));
    return edit;
}

// What the editor holds, as the model takes it.
QVariant editorValue(MnemoType type, QWidget* editor, int width)
{
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        return QVariant(box->isChecked());
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor))
        return QVariant(spin->value());
    if (auto* spin = qobject_cast<ExactSpinBox*>(editor))
        return spin->value();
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
    else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor))
        spin->setValue(value.toDouble());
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
