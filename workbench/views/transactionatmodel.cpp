/*
 * Holds the transaction tree: category rows (aperiodic ones under a group row), identifier rows
 * under them and reply rows under those. Each row carries the columns named by
 * getColumnPropertyData. The constructor fills the reply-code tables that the key functions use to
 * place rows, and four maps cache rows by key. removeRows and clear purge those maps, so a lookup
 * never returns a deleted node. data() adds icons from row titles, the state byte and the refresh
 * flag. setData skips unchanged values and repaints the title icon when the state changes.
 */
#include "transactionatmodel.h"

#include "FipAnalyze.h"
#include "treeitem.h"

#include <QIcon>
#include <QSet>

namespace {

// These strings are both the row texts and what titleIconPath and the delegate's title test match
// on, so a change here changes both.
const QString kVariableTitle = QStringLiteral("IdDat - Variable Transfer");
const QString kMessageTitle = QStringLiteral("IdMsg - Message Transfer");
const QString kGroupTitle = QStringLiteral("IdRqx - Aperiodic List Transfer");
const QString kUrgentTitle = QStringLiteral("IdRq1 - Urgent");
const QString kNormalTitle = QStringLiteral("IdRq2 - Normal");

QString imagePath(const char* name)
{
    return QStringLiteral(":/images/images/") + QLatin1String(name);
}

// The icon of an identifier row from its state byte: bit 7 evaluated, bit 0
// seen in the last period, bit 1 answered, bit 2 once left unanswered.
QString stateIconPath(unsigned state)
{
    // For example, state 0x83 gives the plain with-reply icon and 0x81 the without-reply one. Any
    // state below 0x80 gives no icon.
    if (!(state & 0x80))
        return QString();
    if (!(state & 0x01))
        return imagePath("icon_id_absence_52x52.png");
    if (!(state & 0x02))
        return imagePath("icon_id_without_rp_52x52.png");
    return imagePath((state & 0x04) ? "icon_id_with_rp_warning_52x52.png" : "icon_id_with_rp_52x52.png");
}

QString titleIconPath(const QString& title)
{
    if (title == kVariableTitle)
        return imagePath("icon_variable_out_48x48.png");
    if (title == kGroupTitle || title == kUrgentTitle || title == kNormalTitle)
        return imagePath("icon_aperiodic_list_48x48.png");
    if (title == kMessageTitle)
        return imagePath("icon_message_out_48x48.png");
    return QString();
}

}  // namespace

TransactionATModel::TransactionATModel(QObject* parent)
    : TreeItemModel(getColumnPropertyData(), parent)
{
    // Keyed by bool, so data() can look up the icon with the comparison result directly.
    m_flagIcons = {{true, imagePath("icon_true_flag_green_48x48.png")},
                   {false, imagePath("icon_false_flag_red_48x48.png")}};
    // Each reply code with its display name and the code its row hangs under. That parent is an
    // identifier code, or RpMsgAckEven or RpMsgAckOdd for the acknowledgement codes.
    const struct
    {
        unsigned char code;
        const char* name;
        unsigned char parent;
    } replies[] = {{0x02, "RpDat", 0x03},        {0x06, "RpDatMsg", 0x03},     {0x2A, "RpDatRq1", 0x03},
                   {0x0A, "RpDatRq2", 0x03},     {0x2E, "RpDatRq1Msg", 0x03},  {0x0E, "RpDatRq2Msg", 0x03},
                   {0x28, "RpRq1", 0x29},        {0x08, "RpRq2", 0x09},        {0x04, "RpMsgNoAck", 0x05},
                   {0x14, "RpMsgAckEven", 0x05}, {0x94, "RpMsgAckOdd", 0x05},  {0x40, "RpFin", 0x05},
                   {0x30, "RpAckEven+", 0x14},   {0x10, "RpAckEven-", 0x14},   {0xB0, "RpAckOdd+", 0x94},
                   {0x90, "RpAckOdd-", 0x94}};
    for (const auto& reply : replies) {
        m_controlNames.insert(reply.code, QLatin1String(reply.name));
        m_replyParents.insert(reply.code, reply.parent);
    }
    // Only these four identifier codes have category titles, matching the identifier codes
    // categoryRow accepts.
    m_categoryTitles = {{0x03, kVariableTitle}, {0x05, kMessageTitle}, {0x29, kUrgentTitle}, {0x09, kNormalTitle}};
}

TransactionATModel::~TransactionATModel() = default;

QVector<QVariant> TransactionATModel::getColumnPropertyData()
{
    return {tr("Transaction"), tr("Request"),        tr("Reply"),         tr("No-Reply"),
            tr("No-Ack"),      tr("Glitches / 2s"),  tr("Max Jitter"),    tr("Transaction Duration"),
            tr("Refresh State"), tr("No-Refresh"),   tr("Last No-Refresh Date"), tr("Data Changes"),
            tr("Data Length"), tr("Data Value"),     tr("Transaction State")};
}

QStringList TransactionATModel::titles()
{
    // The group title is listed too, so the delegate treats group rows like category rows.
    return {kVariableTitle, kGroupTitle, kUrgentTitle, kNormalTitle, kMessageTitle};
}

QString TransactionATModel::groupTitle()
{
    return kGroupTitle;
}

QModelIndex TransactionATModel::indexOf(TreeItem* item, int column) const
{
    // The root and null both map to the invalid index, the parent of top-level rows; appendRow
    // relies on this when appending to the root.
    if (!item || item == rootItem())
        return QModelIndex();
    return createIndex(item->row(), column, item);
}

// The invisible root is no item, so it has no flags.
Qt::ItemFlags TransactionATModel::flags(const QModelIndex& index) const
{
    // No row is editable from a view; the writers call setData themselves.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant TransactionATModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return tr("Value");
    return TreeItemModel::headerData(section, orientation, role);
}

QVariant TransactionATModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const TreeItem* item = getItem(index);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return item->data(index.column());
    if (role != Qt::DecorationRole)
        return QVariant();
    QString path;
    // Titles come first: category and group rows get their fixed icon, other rows the icon of
    // their state byte. A reply row's state holds "-", which converts to 0 and so gives no icon.
    if (index.column() == TransactionColumn) {
        path = titleIconPath(item->data(TransactionColumn).toString());
        if (path.isEmpty())
            path = stateIconPath(item->data(StateColumn).toUInt() & 0xFF);
    } else if (index.column() == RefreshStateColumn) {
        const QString text = item->data(RefreshStateColumn).toString();
        // Only the literal texts true and false get a flag; "-" or any other text shows none.
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            path = m_flagIcons.value(text == QLatin1String("true"));
    }
    return path.isEmpty() ? QVariant() : QVariant(QIcon(path));
}

// The role is ignored; every write goes to the column's single stored value, which both display
// and edit roles read.
bool TransactionATModel::setData(const QModelIndex& index, const QVariant& value, int /*role*/)
{
    if (!index.isValid())
        return false;
    TreeItem* item = getItem(index);
    // An unchanged value is not stored, so the refresh that rewrites every
    // key repaints only the cells that changed.
    if (item->data(index.column()) == value)
        return false;
    const bool stored = item->setData(index.column(), value);
    // The title cell's icon depends on the state column, so its change is announced as well.
    if (stored && index.column() == StateColumn) {
        const QModelIndex icon = index.sibling(index.row(), TransactionColumn);
        emit dataChanged(icon, icon);
    }
    if (stored)
        emit dataChanged(index, index);
    return stored;
}

bool TransactionATModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Map entries are dropped before the base class deletes the nodes they point to.
    TreeItem* item = getItem(parent);
    if (row < 0 || count <= 0 || row + count > item->childCount())
        return false;
    for (int r = row; r < row + count; ++r)
        forgetSubtree(item->child(r));
    return TreeItemModel::removeRows(row, count, parent);
}

bool TransactionATModel::removeIdxChilds(const QModelIndex& parent)
{
    // Rows are removed from the last, so the rows still to remove keep their numbers.
    for (int row = rowCount(parent) - 1; row >= 0; --row)
        removeRows(row, 1, parent);
    return true;
}

void TransactionATModel::clear()
{
    // Every cached row goes with the rows, so all four maps are emptied whole.
    removeAllRows();
    m_categoryRows.clear();
    m_groupRows.clear();
    m_identifierRows.clear();
    m_replyRows.clear();
}

void TransactionATModel::setPadding(quint16 identifier)
{
    m_padding = identifier;
}

// Drops every map entry that names the node or one of its descendants, so no
// lookup can reach a deleted node.
void TransactionATModel::forgetSubtree(TreeItem* item)
{
    QSet<TreeItem*> gone;
    // Collected with an explicit stack, so a deep subtree needs no recursion.
    QList<TreeItem*> pending{item};
    while (!pending.isEmpty()) {
        TreeItem* node = pending.takeLast();
        gone.insert(node);
        for (int r = 0; r < node->childCount(); ++r)
            pending.append(node->child(r));
    }
    const auto dropValues = [&gone](auto& map) {
        for (auto it = map.begin(); it != map.end();)
            it = gone.contains(it.value()) ? map.erase(it) : std::next(it);
    };
    // The identifier and reply maps also hold a parent row in the key's second half. An entry goes
    // when either its row or that parent is gone.
    const auto dropKeysAndValues = [&gone](auto& map) {
        for (auto it = map.begin(); it != map.end();)
            it = (gone.contains(it.value()) || gone.contains(it.key().second)) ? map.erase(it) : std::next(it);
    };
    dropValues(m_categoryRows);
    dropValues(m_groupRows);
    dropKeysAndValues(m_identifierRows);
    dropKeysAndValues(m_replyRows);
}
