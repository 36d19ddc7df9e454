/*
 * Implements the delegate's painting and the two-way transfer between cell values and editors.
 * conversionOf sorts each cell into one Conversion by its row or group. setEditorData and
 * writeModelData then branch on that Conversion together with the actual editor type, and fall
 * back to the base delegate when the two do not match. Time cells are shown as list entries built
 * from the network speed. Such a cell is stored both as the chosen text and as an index or hex
 * parameter in another cell. setModelData wraps each write in the host's begin and end calls, so
 * these several writes form one edit.
 */
#include "settingsdtdelegate.h"

#include "FipCalculator.h"
#include "TParameters.h"
#include "cellpainting.h"
#include "propertyeditorhost.h"
#include "settingsdtcells.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QSpinBox>

using namespace SettingsDTCells;

namespace {

// How a cell's value goes into its editor and back.
enum class Conversion { Base, Check, BitSpin, LengthSpin, Text, ListByText, ListByIndex, TSlot, Silence, TurnAround };

// isBoolean is tested first, so boolean rows and Refreshment's first child become Check before any
// other rule applies. Child cells have topRow -1 and fall through the switch to the group tests
// below.
Conversion conversionOf(const QModelIndex& index)
{
    if (isBoolean(index))
        return Conversion::Check;
    switch (topRow(index)) {
    case StartBit:
    case StopBit:
        return Conversion::BitSpin;
    case Length:
        return Conversion::LengthSpin;
    case VariableId:
        return Conversion::Text;
    case FrameType:
    case Speed:
    case SegmentNumber:
    case StationAddress:
    case InstructionType:
    case InstructionId:
    case Direction:
    case Pdu:
    case InputVariableId:
    case ReferenceVariableId:
    case Mode:
    case MnemonicType:
    case Endianness:
    case Size:
        return Conversion::ListByText;
    case PriorityLevel:
    case EventNumber:
        return Conversion::ListByIndex;
    case TSlot:
        return Conversion::TSlot;
    default:
        break;
    }
    if (isChild(index, kRefreshment, 1) || isChild(index, kPromptness, 0))
        return Conversion::Text;
    if (isChild(index, kTimeSettings, 0))
        return Conversion::Silence;
    if (isChild(index, kTimeSettings, 1))
        return Conversion::TurnAround;
    if (isChild(index, kGlobalBaSettings, 0))
        return Conversion::ListByText;
    // Both children of each of these three groups are lists whose chosen text is stored.
    for (const char* group : {kEmissionChannel, kDestinationAddress, kChannelAttached}) {
        if (isChild(index, group, 0) || isChild(index, group, 1))
            return Conversion::ListByText;
    }
    // Base leaves the transfer to the base delegate in both directions.
    return Conversion::Base;
}

// The silence or turnaround limits of the speed in row 2 ("Speed").
struct ParameterRange {
    uint8_t minimum;
    uint8_t maximum;
    uint8_t fallback;
};

ParameterRange parameterRange(const QModelIndex& cell, bool silence)
{
    // The speed code comes from the text of the top-level Speed value cell. It is used as the
    // index into the TParameters limit tables.
    const uint8_t speed = FipCalculator::getSpeedFromStr(nullptr, text(topValue(cell, Speed)));
    const TParameters limits;
    if (silence)
        return {limits.silenceMin[speed], limits.silenceMax[speed], limits.silenceDefault[speed]};
    return {limits.turnAroundMin[speed], limits.turnAroundMax[speed], limits.turnAroundDefault[speed]};
}

// The stored parameter ("0x%2.2x", as written here and by the design model,
// or decimal), or the speed's default when it is no number in range.
int parameterEntry(const QModelIndex& cell, bool silence)
{
    const ParameterRange range = parameterRange(cell, silence);
    // The stored parameter lives in child 2 of the group for silence and in child 3 for
    // turnaround.
    const QString stored = text(siblingChild(cell, silence ? 2 : 3));
    bool ok = false;
    // For example, "0x1a" parses as hex and "26" as decimal, and both give 26. Text such as "1a"
    // fails, so ok stays false and the fallback is used.
    const uint parameter = stored.startsWith(QLatin1String("0x")) ? stored.mid(2).toUInt(&ok, 16) : stored.toUInt(&ok, 10);
    const uint chosen = ok && parameter >= range.minimum && parameter <= range.maximum ? parameter : range.fallback;
    // The list starts at the minimum, so the entry is the value minus the minimum. For example,
    // minimum 5 and a stored "0x08" give entry 3.
    return int(chosen) - range.minimum;
}

void selectText(QComboBox* list, const QString& value)
{
    // When the text is not in the list, the list keeps its current selection.
    const int found = list->findText(value, Qt::MatchExactly);
    if (found >= 0)
        list->setCurrentIndex(found);
}

void selectIndex(QComboBox* list, const QVariant& value)
{
    bool ok = false;
    const uint entry = value.toUInt(&ok);
    // A value that is not a number, or that lies past the last entry, leaves the selection
    // unchanged.
    if (ok && entry < uint(list->count()))
        list->setCurrentIndex(int(entry));
}

}  // namespace

SettingsDTDelegate::SettingsDTDelegate(QObject* parent, PropertyEditorHost* host)
    : BasicTreeDelegate(parent), m_host(host)
{
}

void SettingsDTDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Only the value column of a boolean cell is drawn as a check box.
    if (index.column() == 1 && isBoolean(index))
        CellPainting::paintCheckBox(painter, option, index.data(Qt::DisplayRole).toBool());
    else
        BasicTreeDelegate::paint(painter, option, index);
}

void SettingsDTDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const Conversion conversion = conversionOf(index);
    const QVariant value = index.data(Qt::DisplayRole);
    auto* check = qobject_cast<QCheckBox*>(editor);
    auto* spin = qobject_cast<QSpinBox*>(editor);
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* list = qobject_cast<QComboBox*>(editor);
    // Each branch also requires the editor type that createEditor builds for that conversion.
    // LengthSpin has no branch here, so a Length editor is filled by the base delegate.
    if (conversion == Conversion::Check && check) {
        check->setChecked(value.toBool());
    } else if (conversion == Conversion::BitSpin && spin) {
        spin->setValue(value.toInt());
    } else if (conversion == Conversion::Text && line) {
        line->setText(value.toString());
    } else if (conversion == Conversion::ListByText && list) {
        selectText(list, value.toString());
    } else if (conversion == Conversion::ListByIndex && list) {
        selectIndex(list, value);
    } else if (conversion == Conversion::TSlot && list) {
        // The TSlot list is positioned by the index stored in the TSlotParameter row, not by the
        // cell's own text.
        selectIndex(list, topValue(index, TSlotParameter).data(Qt::DisplayRole));
    } else if ((conversion == Conversion::Silence || conversion == Conversion::TurnAround) && list) {
        const bool silence = conversion == Conversion::Silence;
        const int entry = parameterEntry(index, silence);
        if (silence)
            qDebug() << "silence - silenceMin: " << entry;
        list->setCurrentIndex(entry);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

// A choice that writes several cells (a time with its parameter, a text
// Mnemonic type with its start bit and size) is one step of the design's
// undo history.
void SettingsDTDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Without a host, the writes still happen, but they are not grouped into one edit.
    if (m_host)
        m_host->beginPropertyEdit();
    writeModelData(editor, model, index);
    if (m_host)
        m_host->endPropertyEdit();
}

void SettingsDTDelegate::writeModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const Conversion conversion = conversionOf(index);
    auto* check = qobject_cast<QCheckBox*>(editor);
    auto* spin = qobject_cast<QSpinBox*>(editor);
    auto* line = qobject_cast<QLineEdit*>(editor);
    auto* list = qobject_cast<QComboBox*>(editor);
    if (conversion == Conversion::Check && check) {
        model->setData(index, check->isChecked(), Qt::EditRole);
    } else if ((conversion == Conversion::BitSpin || conversion == Conversion::LengthSpin) && spin) {
        model->setData(index, spin->value(), Qt::EditRole);
    } else if (conversion == Conversion::Text && line) {
        model->setData(index, line->text(), Qt::EditRole);
    } else if (conversion == Conversion::ListByText && list) {
        model->setData(index, list->currentText(), Qt::EditRole);
        // A text mnemonic starts on a byte boundary with one byte.
        const QString type = list->currentText();
        // Both texts go through the same tr as the entries that createTopLevelEditor builds, so
        // they match in any language.
        if (topRow(index) == MnemonicType && (type == tr("Ascii") || type == tr("Hexa"))) {
            // The start bit is forced to 0 and the size to 1.
            model->setData(topValue(index, StartBit), 0, Qt::EditRole);
            model->setData(topValue(index, Size), 1, Qt::EditRole);
        }
    } else if (conversion == Conversion::ListByIndex && list) {
        // The index itself is stored. For example, PriorityLevel "0  (Highest)" is stored as 0 and
        // "15  (Lowest)" as 15.
        model->setData(index, list->currentIndex(), Qt::EditRole);
    } else if ((conversion == Conversion::TSlot || conversion == Conversion::Silence ||
                conversion == Conversion::TurnAround) && list && list->currentIndex() < 0) {
        // An empty list (no known speed) has no entry to write, nor a parameter.
    } else if (conversion == Conversion::TSlot && list) {
        // setEditorData reads this index back to select the TSlot entry. The cell itself gets the
        // displayed text.
        model->setData(topValue(index, TSlotParameter), list->currentIndex(), Qt::DisplayRole);
        model->setData(index, list->currentText(), Qt::EditRole);
    } else if ((conversion == Conversion::Silence || conversion == Conversion::TurnAround) && list) {
        const bool silence = conversion == Conversion::Silence;
        // Inverse of parameterEntry. For example, minimum 5 and entry 3 give 8, which is stored as
        // "0x08" in child 2 or child 3.
        const int parameter = parameterRange(index, silence).minimum + list->currentIndex();
        model->setData(siblingChild(index, silence ? 2 : 3), QString::asprintf("0x%2.2x", parameter),
                       Qt::DisplayRole);
        // The time cell itself keeps the chosen text, while its sibling keeps the hex parameter.
        model->setData(index, list->currentText(), Qt::EditRole);
    } else {
        // Base, and any mismatch between conversion and editor type, falls back to the base
        // delegate's transfer.
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}
