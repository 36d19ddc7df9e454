/*
 * The design tree's item model. It builds fixed lookup tables of icons, arbiter status texts and
 * data-type sizes, and it answers display, edit and decoration data cell by cell. insertRows only
 * pushes an add command onto the model's own undo stack. insertChildRows and removeChildRows
 * change the tree, keep the item index m_index in step, and record a row shift while views are
 * told of the change. renumberInstructions then clears that shift and refreshes the instruction
 * numbers that moved.
 */
#include "maindtmodel.h"

#include "designlimits.h"
#include "designvalue.h"
#include "devicebinding.h"
#include "maindtaddcommand.h"
#include "maindthost.h"

#include <QColor>
#include <QFile>
#include <QIcon>
#include <QUndoStack>

#include <algorithm>

namespace {

const QString kImages = QStringLiteral(":/images/images/");

QString image(const char* name)
{
    return kImages + QLatin1String(name);
}

// A parent given by another cell of its row stands for the row: rows are
// announced under its column-0 index, the only parent that views, proxies and
// persistent indexes know, and the one whose rowCount follows the change.
QModelIndex rowParent(const QModelIndex& parent)
{
    return parent.isValid() ? parent.sibling(parent.row(), 0) : parent;
}

}  // namespace

MainDTModel::MainDTModel(QObject* parent, MainDTHost* host)
    : TreeItemModel(getColumnPropertyData(), parent),
      m_undoStack(new QUndoStack()),
      m_host(host),
      m_identifiers(0xFFFF, DesignLimits::ControllerIdentifier + 1),
      m_segmentNumbers(256),
      m_stationAddresses(256),
      m_priorityLevels(16),
      m_editRules(FirstLiveColumn)
{
    m_classIcons = {{Network, image("icon_network_48x48.png")},
                    {Segment, image("icon_segment_48x48.png")},
                    {Station, image("icon_station_48x48.png")},
                    {BusArbiter, image("icon_arbiter_48x48.png")},
                    {ScanTable, image("icon_scan_table_48x48.png")},
                    {Instruction, image("icon_instruction_48x48.png")},
                    {OutputVariable, image("icon_variable_out_48x48.png")},
                    {InputVariable, image("icon_variable_in_48x48.png")},
                    {ReferenceVariable, image("icon_variable_ref_48x48.png")},
                    {OutputMessage, image("icon_message_out_48x48.png")},
                    {InputMessage, image("icon_message_in_48x48.png")},
                    {AperiodicList, image("icon_aperiodic_list_48x48.png")},
                    {DataRendering, image("icon_data_rendering_48x48.png")},
                    {Mnemonic, image("icon_mnemo_48x48.png")}};

    const QString red = image("icon_arbiter_red_48x48.png");
    const QString yellow = image("icon_arbiter_yellow_48x48.png");
    const QString green = image("icon_arbiter_green_48x48.png");
    const struct {
        quint16 code;
        const char* text;
        // Each entry refers by reference to one of the three icon paths above; all three outlive
        // the loop.
        const QString& icon;
    } statuses[] = {{0x0000, "STOPPED", red},           {0x0003, "STARTING", yellow},
                    {0x0007, "IDLE", yellow},           {0x8022, "MACRO END", green},
                    {0x8023, "SENDING ID_DAT", green},  {0x8025, "SENDING ID_MSG", green},
                    {0x8028, "TESTING", green},         {0x8029, "TESTING END", green},
                    {0x8038, "PENDING", green},         {0x800B, "APER. VAR WINDOW", green},
                    {0x8004, "APER. MSG WINDOW", green}, {0x8010, "WAITING TIME", green},
                    {0x8031, "WAITING SYNC.", green},   {0x8032, "WAITING SYNC. SILENT", green}};
    // Each listed code gets both a text and an icon. An unlisted code gives an empty text and no
    // status icon.
    for (const auto& status : statuses) {
        m_baStatusTexts.insert(status.code, QString::fromLatin1(status.text));
        m_baStatusIcons.insert(status.code, status.icon);
    }

    m_flagIcons = {{true, image("icon_true_flag_green_48x48.png")},
                   {false, image("icon_false_flag_red_48x48.png")}};
    // The number of bits that each data type name occupies.
    m_dataTypeSizes = {{"Ascii", 8},  {"Bool", 1},   {"Double", 64}, {"Float", 32},  {"Hexa", 8},
                       {"Int8", 8},   {"Int16", 16}, {"Int32", 32},  {"Int64", 64},  {"UInt8", 8},
                       {"UInt16", 16}, {"UInt32", 32}, {"UInt64", 64}};

    installEditRules();
    // Rules are installed once per model; clear then starts the model on an empty design.
    clear();
}

MainDTModel::~MainDTModel()
{
    // The commands on the stack point at this model: drop them before the tree.
    delete m_undoStack;
}

// Any column of an existing row is an index, and a cell of any column stands
// for its row as a parent: cells are reached by column number, never checked
// against the columns a view shows.
QModelIndex MainDTModel::index(int row, int column, const QModelIndex& parent) const
{
    TreeItem* child = getItem(parent)->child(row);
    // The column is not checked against columnCount, and a row past the parent's children gives an
    // invalid index.
    return child ? createIndex(row, column, child) : QModelIndex();
}

quint8 MainDTModel::classOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return Network;
    return getItem(index)->itemClass();
}

QVariant MainDTModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const TreeItem* item = getItem(index);
    switch (role) {
    case Qt::DisplayRole:
        // Only the display text of an instruction's column 0 differs from its edit value. Editing
        // still sees the plain name.
        if (index.column() == 0 && item->itemClass() == Instruction)
            return instructionText(index, item);
        return item->data(index.column());
    case Qt::EditRole:
        return item->data(index.column());
    case Qt::DecorationRole:
        return decoration(index, item);
    default:
        return QVariant();
    }
}

namespace {

int numberWidth(int siblings)
{
    if (siblings > 9999)
        return 5;
    if (siblings >= 1000)
        return 4;
    if (siblings >= 100)
        return 3;
    if (siblings >= 10)
        return 2;
    // Examples: 9 siblings give width 0, so no padding; 10 to 99 give 2; 100 to 999 give 3; 1000
    // to 9999 give 4; more give 5.
    return 0;
}

}  // namespace

// An instruction shows its position in its scan table before its name, zero
// padded to the width of the table's count so that the names line up in the
// design tree.
QString MainDTModel::instructionText(const QModelIndex& index, const TreeItem* item) const
{
    int siblings = item->parent() ? item->parent()->childCount() : 0;
    int row = index.row();
    // While a row change is announced, the old count and the old positions are used. For example,
    // after inserting 2 rows at row 3 of a table of 9, row 6 shows number 5 as before; after
    // removing 2 rows at row 3 of 12, row 3 shows 06, the number its item had, until
    // renumberInstructions refreshes it.
    if (m_rowShift.parent && m_rowShift.parent == item->parent()) {
        siblings = m_rowShift.oldCount;
        if (row >= m_rowShift.first + std::max(m_rowShift.delta, 0))
            row -= m_rowShift.delta;
    }
    // For example, row 2 of a table of 12 shows "03 - " followed by the name.
    return QStringLiteral("%1").arg(row + 1, numberWidth(siblings), 10, QLatin1Char('0')) + QStringLiteral(" - ")
           + item->data(0).toString();
}

// After rows came or went at `first`, the instructions from there on show
// other numbers, and all of them do when the width of the numbers changed.
void MainDTModel::renumberInstructions(const QModelIndex& parent, int first, int oldCount)
{
    // The shift is cleared first, so the refreshed texts use the real count and rows.
    m_rowShift = RowShift();
    if (classOf(parent) != ScanTable || !parent.isValid())
        return;
    const int count = rowCount(parent);
    // Example: going from 99 to 100 rows widens the numbers from 2 digits to 3, so every name
    // changes and the whole table is refreshed.
    if (numberWidth(count) != numberWidth(oldCount))
        first = 0;
    // A removal at the end of the table leaves nothing after it to refresh.
    if (first < count)
        emit dataChanged(index(first, 0, parent), index(count - 1, 0, parent));
}

// Every row of the design tree shows one of a few icons: a view laying out
// thousands of rows would otherwise read and decode the same picture file
// for each of them.
QIcon MainDTModel::resourceIcon(const QString& path) const
{
    auto found = m_icons.constFind(path);
    // Each path is decoded once and then served from m_icons.
    if (found == m_icons.constEnd())
        found = m_icons.insert(path, QIcon(path));
    return found.value();
}

QVariant MainDTModel::flagIcon(bool value) const
{
    return resourceIcon(m_flagIcons.value(value));
}

QColor MainDTModel::deviceColor(const TreeItem* item) const
{
    // Without a host, the colour map is empty.
    const QMap<unsigned char, QString> colors = m_host ? m_host->getRgbColorMap() : QMap<unsigned char, QString>();
    return DeviceBinding::ledColor(DeviceBinding::colorCodeOfName(colors, item->data(78).toString()), 145);
}

QVariant MainDTModel::decoration(const QModelIndex& index, const TreeItem* item) const
{
    const quint8 itemClass = item->itemClass();
    const int column = index.column();
    if (column == 0) {
        if (itemClass == Mnemonic) {
            // A Mnemonic whose column 62 names an existing file shows that picture, which is
            // loaded each time and not cached. Otherwise it falls back to the class icon.
            const QString pixmap = item->data(62).toString();
            if (!pixmap.isEmpty() && QFile::exists(pixmap))
                return QIcon(pixmap);
        }
        if (!m_classIcons.contains(itemClass))
            return QVariant();
        return resourceIcon(m_classIcons.value(itemClass));
    }
    if ((column == 93 || column == 94) && (itemClass == OutputVariable || itemClass == InputVariable)) {
        const QString text = item->data(column).toString();
        // Only the exact texts "true" and "false" show a flag. Any other text shows no icon.
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return flagIcon(text == QLatin1String("true"));
        return QVariant();
    }
    if (itemClass != Station)
        return QVariant();
    switch (column) {
    case 68: {
        bool ok = false;
        // The status icon of column 68 comes from the hex code in column 69. For example, "8022"
        // reads as 0x8022 and shows the green icon, while a code that is unreadable, larger than
        // 0xFFFF or unlisted shows nothing.
        const uint code = item->data(69).toString().toUInt(&ok, 16);
        if (!ok || code > 0xFFFF || !m_baStatusIcons.contains(quint16(code)))
            return QVariant();
        return resourceIcon(m_baStatusIcons.value(quint16(code)));
    }
    case 67:
    case 70:
        return flagIcon(item->data(column).toBool());
    case 78:
        return deviceColor(item);
    case 107: {
        // An empty binding shows nothing and the unbound text shows the "none" icon. Any other
        // binding shows the device colour.
        const QString binding = item->data(107).toString();
        if (binding.isEmpty())
            return QVariant();
        if (binding == DeviceBinding::unboundText())
            return resourceIcon(image("icon_none_96x96.png"));
        return deviceColor(item);
    }
    default:
        return QVariant();
    }
}

Qt::ItemFlags MainDTModel::flags(const QModelIndex& index) const
{
    // The invisible root only takes drops: item views and the model checks
    // expect nothing else of it.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    const quint8 itemClass = classOf(index);
    // Only columns 0 and 107 take drops. Column 0 is editable for every class except the four
    // listed, and column 107 only for stations.
    if (index.column() == 0) {
        flags |= Qt::ItemIsDropEnabled | Qt::ItemIsSelectable;
        if (itemClass != Instruction && itemClass != InputVariable && itemClass != ReferenceVariable
            && itemClass != InputMessage)
            flags |= Qt::ItemIsEditable;
    } else if (index.column() == 107) {
        flags |= Qt::ItemIsDropEnabled | Qt::ItemIsSelectable;
        if (itemClass == Station)
            flags |= Qt::ItemIsEditable;
    }
    return flags;
}

QVariant MainDTModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Every row of the vertical header reads "Value".
    if (role == Qt::DisplayRole && orientation == Qt::Vertical)
        return tr("Value");
    return TreeItemModel::headerData(section, orientation, role);
}

Qt::DropActions MainDTModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool MainDTModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // The tree is not changed here: QUndoStack::push runs the add command's redo at once. True is
    // returned whatever row and count were given, and the bounds are checked only in
    // insertChildRows.
    m_undoStack->push(new MainDTAddCommand(parent, row, count, this));
    return true;
}

bool MainDTModel::insertChildRows(const QModelIndex& parent, int row, int count)
{
    TreeItem* parentItem = getItem(parent);
    // A row equal to the child count is allowed and appends.
    if (row < 0 || count <= 0 || row > parentItem->childCount())
        return false;
    const QModelIndex announced = rowParent(parent);
    const int oldCount = parentItem->childCount();
    beginInsertRows(announced, row, row + count - 1);
    // The shift is set after beginInsertRows and before the tree changes, so texts read from here
    // until renumberInstructions use the old numbering.
    m_rowShift = {parentItem, row, count, oldCount};
    parentItem->insertChildren(row, count, rootItem()->columnCount());
    for (int i = row; i < row + count; ++i)
        m_index.add(parentItem->child(i));
    endInsertRows();
    renumberInstructions(announced, row, oldCount);
    return true;
}

bool MainDTModel::removeChildRows(const QModelIndex& parent, int row, int count)
{
    TreeItem* parentItem = getItem(parent);
    if (row < 0 || count <= 0 || row + count > parentItem->childCount())
        return false;
    const QModelIndex announced = rowParent(parent);
    const int oldCount = parentItem->childCount();
    beginRemoveRows(announced, row, row + count - 1);
    for (int i = row; i < row + count; ++i) {
        // Each removed subtree leaves the index, and while counts follow the tree releases its
        // numbers, before removeChildren takes the items away.
        if (countsFollowTheTree())
            releaseNumbers(parentItem->child(i));
        m_index.removeTree(parentItem->child(i));
    }
    // A negative delta marks a removal for instructionText.
    m_rowShift = {parentItem, row, -count, oldCount};
    parentItem->removeChildren(row, count);
    endRemoveRows();
    renumberInstructions(announced, row, oldCount);
    return true;
}

void MainDTModel::clear()
{
    const int rows = rootItem()->childCount();
    // All top-level rows go in one announcement; an empty tree announces nothing.
    if (rows > 0) {
        beginRemoveRows(QModelIndex(), 0, rows - 1);
        rootItem()->removeChildren(0, rows);
        endRemoveRows();
    }
    m_index.clear();
    clearInternalData();
    m_countsStale = false;  // an empty design holds no number: the cleared counts are its own
}

void MainDTModel::emitDataChanged(const QModelIndex& index)
{
    emit dataChanged(index, index);
}

void MainDTModel::emitRowsChanged(const QModelIndex& parent, int first, int last)
{
    const QModelIndex topLeft = index(first, 0, parent);
    // The signal covers every column of the rows. It is emitted only when both corner cells exist.
    const QModelIndex bottomRight = index(last, columnCount() - 1, parent);
    if (topLeft.isValid() && bottomRight.isValid())
        emit dataChanged(topLeft, bottomRight);
}

void MainDTModel::emitIndexFocused(const QModelIndex& index)
{
    emit indexFocused(index);
}

QModelIndex MainDTModel::indexOfItem(TreeItem* item) const
{
    if (!item || item == rootItem())
        return QModelIndex();
    // Gives the column-0 index of the item. The invisible root and a null item both give an
    // invalid index.
    return createIndex(item->row(), 0, item);
}
