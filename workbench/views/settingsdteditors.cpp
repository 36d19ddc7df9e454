// The editors that SettingsDTDelegate::createEditor builds for each cell.
#include "settingsdtdelegate.h"

#include "FipCalculator.h"
#include "designfields.h"
#include "maindtmodel.h"
#include "propertyeditorhost.h"
#include "settingsdtcells.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStandardItemModel>

#include <algorithm>

using namespace SettingsDTCells;

namespace {

// Periodic channels of a station are numbered 1 to 8. The channel lists disable the used ones with
// an offset of 1.
constexpr int kPeriodicChannels = 8;
// Column of the design tree that holds an item's class, compared with MainDTModel values.
constexpr int kItemClassColumn = 2;
// Column of the design tree that holds an output variable's length.
constexpr int kVariableLengthColumn = 34;

QComboBox* makeList(QWidget* parent, const QStringList& entries)
{
    auto* list = new QComboBox(parent);
    list->addItems(entries);
    // Fills the editor's background so that the cell text beneath does not show through.
    list->setAutoFillBackground(true);
    return list;
}

// Greys an entry: it is shown but cannot be chosen.
void disableEntry(QComboBox* list, int entry)
{
    // An entry is greyed only when the list's model is a QStandardItemModel, which is QComboBox's
    // default model. An index outside the list is ignored.
    auto* items = qobject_cast<QStandardItemModel*>(list->model());
    if (items && entry >= 0 && entry < list->count())
        items->item(entry)->setFlags(Qt::NoItemFlags);
}

void disableEntries(QComboBox* list, const QList<quint8>& entries, int offset = 0)
{
    // The offset turns values into entry positions: with offset 1, channel 1 is entry 0. A value
    // below the offset gives a negative position, which disableEntry ignores.
    for (quint8 entry : entries)
        disableEntry(list, int(entry) - offset);
}

QStringList numbers(int first, int last)
{
    QStringList texts;
    // Yields an empty list when last is below first, as it is for numbers(1, 0).
    for (int n = first; n <= last; ++n)
        texts << QString::number(n);
    return texts;
}

QCheckBox* makeCheckBox(QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    // Starts ticked, and setEditorData then sets the cell's real state.
    box->setChecked(true);
    box->setAutoFillBackground(true);
    return box;
}

QSpinBox* makeSpinBox(QWidget* parent, int minimum, int maximum)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(minimum, maximum);
    spin->setAutoFillBackground(true);
    return spin;
}

QStringList sortedAsText(QStringList texts)
{
    // Sorts as text, so "10" comes before "9".
    std::sort(texts.begin(), texts.end());
    return texts;
}

}  // namespace

QWidget* SettingsDTDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    // A boolean cell gets a check box whether it is a top-level cell or a child.
    if (isBoolean(index))
        return makeCheckBox(parent);
    QWidget* editor = index.parent().isValid() ? createChildEditor(parent, index) : createTopLevelEditor(parent, index);
    // When no specific editor exists, the base delegate's default editor is used.
    return editor ? editor : QStyledItemDelegate::createEditor(parent, option, index);
}

QWidget* SettingsDTDelegate::createTopLevelEditor(QWidget* parent, const QModelIndex& index) const
{
    switch (index.row()) {
    case Speed:
        return makeList(parent, {tr("31.25 kbits/s"), tr("1 Mbits/s"), tr("2.5 Mbits/s"), tr("5 Mbits/s")});
    case InstructionType: {
        QComboBox* list = makeList(parent, {"SEND_ID_DAT", "SEND_ID_MSG", "SEND_MSG", "SEND_APER", "NEXT_MACRO",
                                            "SUSPEND", "WAIT_TIME", "WAIT_SYNC", "TESTP"});
        // Identifier instructions need an output variable to name.
        if (m_host->getMainDTVariableOutIDsUsed().isEmpty()) {
            // Entries 0 and 1 are SEND_ID_DAT and SEND_ID_MSG.
            disableEntry(list, 0);
            disableEntry(list, 1);
        }
        return list;
    }
    case EventNumber:
        return makeList(parent, numbers(0, 255));
    case VariableId:
        return new QLineEdit(parent);
    case InstructionId:
    case InputVariableId:
    case ReferenceVariableId:
        return makeList(parent, sortedAsText(m_host->getMainDTVariableOutIDsUsed()));
    case Mode:
        return makeList(parent, {tr("Normal"), tr("Urgent")});
    case StartBit:
    case StopBit:
        // Allows positions from 0 to one below DesignFields::BitPositions.
        return makeSpinBox(parent, 0, int(DesignFields::BitPositions - 1));
    case Length:
        return makeSpinBox(parent, 1, 125);
    case FrameType:
        return makeList(parent, {tr("FIP"), tr("WorldFIP"), tr("SlowFIP")});
    case StationAddress: {
        QComboBox* list = makeList(parent, numbers(0, 255));
        disableEntries(list, m_host->getMainDTStationAddressesUsed());
        return list;
    }
    case SegmentNumber: {
        QComboBox* list = makeList(parent, numbers(0, 255));
        disableEntries(list, m_host->getMainDTSegmentNumbersUsed());
        return list;
    }
    case TSlot:
        // The TSlot entries depend on the network speed that the host reports, not on this panel's
        // Speed cell.
        return makeList(parent, FipCalculator().getTSlotTimeList(m_host->getMainDTNetworkSpeed()));
    case PriorityLevel: {
        QComboBox* list = makeList(parent, QStringList{tr("0  (Highest)")} + numbers(1, 14) +
                                               QStringList{tr("15  (Lowest)")});
        // Used levels are disabled at their own index, because index and level coincide.
        disableEntries(list, m_host->getMainDTPriorityLevelsUsed());
        return list;
    }
    case Pdu: {
        QComboBox* list = makeList(parent, {});
        // Each entry carries item data 64 or 80, but ListByText stores only the entry's text.
        list->addItem(tr("MPS"), 64);
        list->addItem(tr("SM_MPS"), 80);
        return list;
    }
    case Direction: {
        QComboBox* list = makeList(parent, {tr("IN"), tr("OUT")});
        // An input needs another variable's identifier to consume.
        if (m_host->getMainDTVariableOutIDsUsed().size() <= 1)
            disableEntry(list, 0);
        return list;
    }
    case MnemonicType:
        return makeList(parent, {tr("Ascii"), tr("Bool"), tr("Double"), tr("Float"), tr("Hexa"), tr("Int8"),
                                 tr("Int16"), tr("Int32"), tr("Int64"), tr("UInt8"), tr("UInt16"), tr("UInt32"),
                                 tr("UInt64")});
    case Endianness:
        return makeList(parent, {tr("Big-Endian"), tr("Little-Endian")});
    case Pixmap:
        return createPixmapEditor(parent);
    case Size:
        return createSizeList(parent);
    default:
        return nullptr;
    }
}

QWidget* SettingsDTDelegate::createChildEditor(QWidget* parent, const QModelIndex& index) const
{
    // The time lists are built from the same Speed text that parameterRange reads, so entry
    // positions line up with the stored parameter.
    const QString speed = text(topValue(index, Speed));
    if (isChild(index, kTimeSettings, 0))
        return makeList(parent, FipCalculator().getSilenceTimeList(speed));
    if (isChild(index, kTimeSettings, 1))
        return makeList(parent, FipCalculator().getTurnAroundTimeList(speed));
    if (isChild(index, kGlobalBaSettings, 0))
        return makeList(parent, {tr("Optimization 0"), tr("Optimization 1"), tr("Optimization 2")});
    if (isChild(index, kRefreshment, 1) || isChild(index, kPromptness, 0))
        return new QLineEdit(parent);
    if (isChild(index, kEmissionChannel, 0) || isChild(index, kEmissionChannel, 1))
        return createEmissionChannelList(parent, index);
    if (isChild(index, kDestinationAddress, 0) || isChild(index, kDestinationAddress, 1))
        return createDestinationList(parent, index);
    if (isChild(index, kChannelAttached, 0) || isChild(index, kChannelAttached, 1))
        return createAttachedChannelList(parent, index);
    return nullptr;
}

// A read-only path with a button that opens the icon picker and one that
// clears the path. Qt disables the built-in clear button of a read-only line
// edit, so the clear button is an action of its own.
QWidget* SettingsDTDelegate::createPixmapEditor(QWidget* parent) const
{
    auto* line = new QLineEdit(parent);
    line->setReadOnly(true);
    line->setAutoFillBackground(true);
    QAction* clear = line->addAction(line->style()->standardIcon(QStyle::SP_LineEditClearButton),
                                     QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("pixmapClearAction"));
    connect(clear, &QAction::triggered, line, &QLineEdit::clear);
    QAction* pick = line->addAction(QIcon(QStringLiteral(":/images/images/icon_toggle_expand_alt_48x48.png")),
                                    QLineEdit::TrailingPosition);
    pick->setObjectName(QStringLiteral("pixmapPickAction"));
    // Only the host pointer is captured, and line is the connection's context, so the connection
    // ends when the editor is destroyed.
    PropertyEditorHost* host = m_host;
    // The pick action only asks the host to act, and the host decides what path is written.
    connect(pick, &QAction::triggered, line, [host] { host->onAddPixmapAction(); });
    return line;
}

// Sizes 1 to N of a mnemonic's text, N given by the owner of its data
// rendering; an Output Variable's mnemonic cannot be longer than the variable.
QWidget* SettingsDTDelegate::createSizeList(QWidget* parent) const
{
    // The mnemonic is the main tree's selected item, not the edited cell. The item two levels up
    // owns the rendering.
    const QModelIndex mnemonic = m_host->getMainDTSelectedIndex();
    const QModelIndex owner = mnemonic.parent().parent();
    const uint ownerClass = owner.sibling(owner.row(), kItemClassColumn).data(Qt::DisplayRole).toUInt();
    int largest = 0;
    // Any other owner, or no owner, leaves largest at 0, so the list is empty.
    if (owner.isValid() && ownerClass == MainDTModel::OutputMessage)
        largest = 256;
    else if (owner.isValid() && ownerClass == MainDTModel::OutputVariable)
        largest = 125;
    QComboBox* list = makeList(parent, numbers(1, largest));
    if (owner.isValid() && ownerClass == MainDTModel::OutputVariable) {
        const uint length = owner.sibling(owner.row(), kVariableLengthColumn).data(Qt::DisplayRole).toUInt();
        // Greys the sizes above the variable's length. For example, length 4 leaves 1 to 4
        // choosable and greys 5 to 125. The length test also keeps length + 1 from wrapping to 0.
        for (uint size = length + 1; length <= uint(largest) && size <= uint(largest); ++size)
            disableEntry(list, int(size) - 1);
    }
    return list;
}

QWidget* SettingsDTDelegate::createEmissionChannelList(QWidget* parent, const QModelIndex& index) const
{
    bool stationKnown = false;
    // If the station is unknown, no channels count as used, so nothing is greyed.
    const quint8 station = m_host->getMainDTCurrentStationAddress(&stationKnown);
    const QList<quint8> used =
        stationKnown ? m_host->getMainDTPeriodicChannelsUsedInStation(station) : QList<quint8>();
    if (index.row() == 0) {
        QComboBox* list = makeList(parent, {tr("Aperiodic"), tr("Periodic")});
        // When all 8 periodic channels are taken, Periodic is greyed.
        if (used.size() >= kPeriodicChannels)
            disableEntry(list, 1);
        return list;
    }
    // Unless the kind in child 0 is Periodic, the only channel offered is 0.
    if (text(siblingChild(index, 0)) != tr("Periodic"))
        return makeList(parent, {QStringLiteral("0")});
    QComboBox* list = makeList(parent, numbers(1, kPeriodicChannels));
    // With offset 1, a used channel n greys entry n - 1.
    disableEntries(list, used, 1);
    return list;
}

// The segments a message can be sent to, and the identifiers of the chosen
// one; the message's own source identifier is never its destination.
QWidget* SettingsDTDelegate::createDestinationList(QWidget* parent, const QModelIndex& index) const
{
    const QAbstractItemModel* model = index.model();
    // The source identifier is read from the value cell of child 1 in the SourceAddress row.
    const QString sourceId = text(model->index(1, 1, model->index(SourceAddress, 0)));
    QStringList entries;
    if (index.row() == 0) {
        QList<quint8> segments = m_host->getMainDTSegmentNumbersUsed();
        std::sort(segments.begin(), segments.end());
        for (quint8 segment : segments) {
            const QStringList ids = m_host->getMainDTVariableIDsUsedInSegment(segment);
            // A segment is offered only when it holds some identifier other than the source. It is
            // skipped when empty or when its only identifier is the source.
            if (!ids.isEmpty() && !(ids.size() == 1 && ids.first() == sourceId))
                entries << QString::number(segment);
        }
    } else {
        // Child 1 reads the chosen segment from child 0. Text that is not a number gives segment
        // 0.
        const quint8 segment = quint8(text(siblingChild(index, 0)).toUInt());
        for (const QString& id : m_host->getMainDTVariableIDsUsedInSegment(segment)) {
            if (id != sourceId)
                entries << id;
        }
    }
    return makeList(parent, entries);
}

QWidget* SettingsDTDelegate::createAttachedChannelList(QWidget* parent, const QModelIndex& index) const
{
    bool stationKnown = false;
    const quint8 station = m_host->getMainDTCurrentStationAddress(&stationKnown);
    QList<quint8> used = stationKnown ? m_host->getMainDTPeriodicChannelsUsedInStation(station) : QList<quint8>();
    std::sort(used.begin(), used.end());
    if (index.row() == 0) {
        QComboBox* list = makeList(parent, {tr("Aperiodic"), tr("Periodic")});
        // Aperiodic is greyed when the station's aperiodic channel is unused, and Periodic when
        // the station uses no periodic channel. If the station is unknown, both stay enabled.
        if (stationKnown && !m_host->mainDTAperiodicChannelIsUsedInStation(station))
            disableEntry(list, 0);
        if (stationKnown && used.isEmpty())
            disableEntry(list, 1);
        return list;
    }
    // Unless the kind is Periodic, the only channel offered is 0.
    if (text(siblingChild(index, 0)) != tr("Periodic"))
        return makeList(parent, {QStringLiteral("0")});
    QStringList entries;
    // Only channels the station already uses are offered, in ascending order.
    for (quint8 channel : used)
        entries << QString::number(channel);
    return makeList(parent, entries);
}
