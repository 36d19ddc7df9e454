// Finding and creating the rows of a key, and the writers by key.
#include "transactionatmodel.h"

#include "FipAnalyze.h"
#include "treeitem.h"

namespace {

// Control codes of the four identifier kinds. The reply codes and their parents come from the
// tables the constructor fills.
constexpr unsigned char kIdDat = 0x03;
constexpr unsigned char kIdMsg = 0x05;
constexpr unsigned char kIdRq1 = 0x29;
constexpr unsigned char kIdRq2 = 0x09;
// These are the parents of the acknowledgement replies; categoryRow maps them on to the message
// category.
constexpr unsigned char kRpMsgAckEven = 0x14;
constexpr unsigned char kRpMsgAckOdd = 0x94;

}  // namespace

bool TransactionATModel::isIdentifierCode(unsigned char code)
{
    return code == kIdDat || code == kIdMsg || code == kIdRq1 || code == kIdRq2;
}

bool TransactionATModel::isKnownCode(unsigned char code) const
{
    return FipAnalyze::isValidFrameCtrl(code);
}

// The node is filled before it is announced, so views never see it empty.
TreeItem* TransactionATModel::appendRow(TreeItem* parent, const QVector<QVariant>& values)
{
    // The new row always goes after the existing children of `parent`.
    const int row = parent->childCount();
    beginInsertRows(indexOf(parent), row, row);
    parent->insertChildren(row, 1, ColumnCount);
    TreeItem* child = parent->child(row);
    for (int column = 0; column < values.size(); ++column)
        child->setData(column, values.at(column));
    endInsertRows();
    return child;
}

QVector<QVariant> TransactionATModel::dashRow(const QString& title) const
{
    QVector<QVariant> values(ColumnCount, QStringLiteral("-"));
    values[TransactionColumn] = title;
    return values;
}

TreeItem* TransactionATModel::categoryRow(unsigned char code)
{
    if (!isKnownCode(code))
        return nullptr;
    // A reply code maps to its parent code and an identifier code to itself. For example,
    // RpAckOdd+ gives RpMsgAckOdd, which the next line turns into IdMsg.
    unsigned char category = m_replyParents.value(code, code);
    if (category == kRpMsgAckEven || category == kRpMsgAckOdd)
        category = kIdMsg;
    // A known code that is neither a reply in the table nor an identifier code gets no row.
    if (!isIdentifierCode(category))
        return nullptr;
    if (TreeItem* row = m_categoryRows.value(category))
        return row;
    TreeItem* parent = rootItem();
    if (category == kIdRq1 || category == kIdRq2) {
        // Each aperiodic category has a group row of its own.
        parent = m_groupRows.value(category);
        if (!parent) {
            // The group row holds only its title; its other columns stay empty, unlike the dashed
            // rows.
            parent = appendRow(rootItem(), {groupTitle()});
            m_groupRows.insert(category, parent);
        }
    }
    TreeItem* row = appendRow(parent, {m_categoryTitles.value(category)});
    m_categoryRows.insert(category, row);
    // Emitted only after the row is in the tree and cached.
    emit newCategoryCreated();
    return row;
}

TreeItem* TransactionATModel::identifierRow(unsigned short identifier, unsigned char code)
{
    TreeItem* category = categoryRow(code);
    if (!category)
        return nullptr;
    // Keyed by identifier and category row, so the same identifier gets one row under each
    // category it is seen in.
    const auto key = qMakePair(identifier, category);
    if (TreeItem* row = m_identifierRows.value(key))
        return row;
    // Checked before the append, so the signal fires only for a category's first identifier row.
    const bool first = category->childCount() == 0;
    // For example, identifier 0x12 shows as "0x0012". Every other column shows "-" until a writer
    // fills it.
    TreeItem* row = appendRow(category, dashRow(QString::asprintf("0x%4.4x", identifier)));
    m_identifierRows.insert(key, row);
    if (first)
        emit firstCategoryChildCreated(indexOf(category));
    return row;
}

// A reply hangs under the row of its parent code, found (or made) the same
// way, so an acknowledgement first makes its message reply row.
TreeItem* TransactionATModel::keyRow(unsigned short identifier, unsigned char code)
{
    TreeItem* identifierItem = identifierRow(identifier, code);
    if (!identifierItem)
        return nullptr;
    if (isIdentifierCode(code))
        return identifierItem;
    // The recursion climbs the reply parents, making each missing level. RpAckEven+ asks for the
    // RpMsgAckEven row, which asks for the IdMsg identifier row.
    TreeItem* parent = keyRow(identifier, m_replyParents.value(code));
    if (!parent)
        return nullptr;
    // Keyed by code and parent row, so each parent holds at most one row per reply code.
    const auto key = qMakePair(code, parent);
    if (TreeItem* row = m_replyRows.value(key))
        return row;
    TreeItem* row = appendRow(parent, dashRow(m_controlNames.value(code, QStringLiteral("UNKNOWN"))));
    m_replyRows.insert(key, row);
    return row;
}

bool TransactionATModel::writeKey(const Key& key, Rows rows, int column, const QVariant& value)
{
    TreeItem* row = keyRow(key.first, key.second);
    if (!row)
        return false;
    // rows decides which kinds of row take this column. For example, with
    // Rows::VariableIdentifiers only an IdDat key is written, while its other rows are still
    // created.
    const bool takes = rows == Rows::Every || (rows == Rows::Identifiers && isIdentifierCode(key.second)) ||
                       (rows == Rows::VariableIdentifiers && key.second == kIdDat) ||
                       (rows == Rows::MessageIdentifiers && key.second == kIdMsg);
    if (takes)
        setData(indexOf(row, column), value, Qt::EditRole);
    // True even when the row kind skipped the write, since the key's rows now exist.
    return true;
}

// A row's reply count is the sum of its children's, leaving out the message
// replies that an end-of-transfer reply already counts.
void TransactionATModel::updateReplySum(TreeItem* parent)
{
    // Matched by row title, so these names must equal the reply names the constructor stores.
    static const QStringList skipped{QStringLiteral("RpMsgNoAck"), QStringLiteral("RpMsgAckEven"),
                                     QStringLiteral("RpMsgAckOdd")};
    // For example, RpDat 5 and RpDatMsg 2 under a variable identifier give 7. Under a message
    // identifier, RpMsgNoAck 3 and RpFin 3 give 3.
    quint64 sum = 0;
    for (int r = 0; r < parent->childCount(); ++r) {
        const TreeItem* child = parent->child(r);
        if (!skipped.contains(child->data(TransactionColumn).toString()))
            sum += child->data(ReplyColumn).toULongLong();
    }
    setData(indexOf(parent, ReplyColumn), sum, Qt::EditRole);
}

bool TransactionATModel::setRequestReplyCounter(const Key& key, quint64 value)
{
    TreeItem* row = keyRow(key.first, key.second);
    if (!row)
        return false;
    // An identifier row counts requests. A reply row counts replies, and then only its direct
    // parent's reply total is summed again from all that parent's children.
    if (isIdentifierCode(key.second)) {
        setData(indexOf(row, RequestColumn), value, Qt::EditRole);
        return true;
    }
    setData(indexOf(row, ReplyColumn), value, Qt::EditRole);
    updateReplySum(row->parent());
    return true;
}

bool TransactionATModel::setNoReplyCounter(const Key& key, quint64 value)
{
    return writeKey(key, Rows::Identifiers, NoReplyColumn, value);
}

bool TransactionATModel::setNoAckCounter(const Key& key, quint64 value)
{
    return writeKey(key, Rows::MessageIdentifiers, NoAckColumn, value);
}

bool TransactionATModel::setGlitchesCounter(const Key& key, quint64 value)
{
    // A zero glitch count shows as "-", like an unfilled cell, rather than as 0.
    return writeKey(key, Rows::Every, GlitchesColumn, value == 0 ? QVariant(QStringLiteral("-")) : QVariant(value));
}

bool TransactionATModel::setJitterMaxDurationStr(const Key& key, const QString& value)
{
    return writeKey(key, Rows::Every, JitterColumn, value);
}

bool TransactionATModel::setTransactionDurationStr(const Key& key, const QString& value)
{
    return writeKey(key, Rows::Identifiers, DurationColumn, value);
}

bool TransactionATModel::setRefreshStateStr(const Key& key, const QString& value)
{
    return writeKey(key, Rows::VariableIdentifiers, RefreshStateColumn, value);
}

bool TransactionATModel::setNoRefreshCounter(const Key& key, quint64 value)
{
    return writeKey(key, Rows::VariableIdentifiers, NoRefreshColumn, value);
}

bool TransactionATModel::setNoRefreshDateStr(const Key& key, const QString& value)
{
    return writeKey(key, Rows::VariableIdentifiers, NoRefreshDateColumn, value);
}

bool TransactionATModel::setDataChangesCounter(const Key& key, quint64 value)
{
    return writeKey(key, Rows::Identifiers, DataChangesColumn, value);
}

bool TransactionATModel::setDataLength(const Key& key, quint64 value)
{
    return writeKey(key, Rows::Identifiers, DataLengthColumn, value);
}

bool TransactionATModel::setDataValueStr(const Key& key, const QString& value)
{
    return writeKey(key, Rows::Identifiers, DataValueColumn, value);
}

bool TransactionATModel::setIdState(const Key& key, quint8 value)
{
    // Stored as an int. data() masks it to its low byte to pick the state icon, and setData
    // repaints the title cell when it changes.
    return writeKey(key, Rows::Identifiers, StateColumn, int(value));
}
