/*
 * Keeps one hash per followed column, class and message address, each mapping a read value to the
 * set of tree items that hold it. Every add or remove goes through enter: for each followed column
 * in play, it reads the cell the way the design's lookups read it and puts the item in, or takes
 * it out of, the set under that key. A key is computed from the cell as it is now, so removal must
 * come before a cell is written and adding after it; otherwise the old key is never found and a
 * stale entry stays. Lookups return a reference to the stored set, or to a static empty set.
 */
#include "designindex.h"

#include "designvalue.h"
#include "maindtmodel.h"
#include "treeitem.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kClassColumn = 2;
// A column's place in these arrays is the index of its table in m_identifiers or m_numbers.
constexpr int kIdentifierColumns[] = {24, 32, 44, 48, 51, 53};
constexpr int kNumberColumns[] = {12, 13, 17, 50, 52};
// Address columns have no tables of their own: a write to any of them re-keys the message under
// its full Address.
constexpr int kAddressColumns[] = {50, 51, 52, 53};

// Gives the column's position in the array, or -1 if the array does not hold it.
template <size_t N>
int placeOf(const int (&columns)[N], int column)
{
    const auto* found = std::find(std::begin(columns), std::end(columns), column);
    return found == std::end(columns) ? -1 : int(found - std::begin(columns));
}

// An identifier cell's value; false for a cell that holds none. Cells read
// from a project file hold text: it is read in place, without a copy.
bool identifierOf(const QVariant& cell, quint16* identifier)
{
    if (!cell.isValid())
        return false;
    bool ok = false;
    if (cell.userType() == QMetaType::QString)
        *identifier = DesignValue::readIdentifier(*static_cast<const QString*>(cell.constData()), &ok);
    else
        *identifier = DesignValue::readIdentifier(cell.toString(), &ok);
    return ok;
}

bool numberOf(const QVariant& cell, quint8* number)
{
    if (!cell.isValid())
        return false;
    bool ok = false;
    *number = quint8(DesignValue::readNumber(cell, &ok) & 0xFFu);
    return ok;
}

bool isMessage(const TreeItem* item)
{
    return item->itemClass() == MainDTModel::OutputMessage || item->itemClass() == MainDTModel::InputMessage;
}

}  // namespace

DesignIndex::Address DesignIndex::Address::of(const TreeItem* item)
{
    // The cells are passed in the struct's member order: 51, 50, 53, 52.
    return {item->cell(51).toString(), item->cell(50).toString(), item->cell(53).toString(),
            item->cell(52).toString()};
}

uint qHash(const DesignIndex::Address& address, uint seed)
{
    // The four texts are chained through the seed in a fixed order, so equal addresses always hash
    // alike.
    for (const QString* text : {&address.destinationId, &address.sourceId, &address.destinationSegment,
                                &address.sourceSegment})
        seed = qHash(*text, seed);
    return seed;
}

bool DesignIndex::follows(int column)
{
    return column == kClassColumn || placeOf(kIdentifierColumns, column) >= 0 ||
           placeOf(kNumberColumns, column) >= 0 || placeOf(kAddressColumns, column) >= 0;
}

template <typename Key>
void DesignIndex::put(Table<Key>& table, const Key& key, TreeItem* item)
{
    // operator[] creates an empty set the first time a key is used.
    table[key].insert(item);
}

template <typename Key>
void DesignIndex::take(Table<Key>& table, const Key& key, TreeItem* item)
{
    const auto found = table.find(key);
    if (found == table.end())
        return;
    found->remove(item);
    // Emptied sets are erased, so an index kept up to date compares equal to one rebuilt by of(),
    // which never holds empty sets.
    if (found->isEmpty())
        table.erase(found);
}

template <typename Key>
const DesignIndex::Items& DesignIndex::find(const Table<Key>& table, const Key& key)
{
    // The static empty set gives a reference that stays valid after the call for keys that are not
    // found.
    static const Items none;
    const auto found = table.constFind(key);
    return found == table.constEnd() ? none : found.value();
}

DesignIndex::DesignIndex()
    : m_identifiers(int(std::size(kIdentifierColumns))), m_numbers(int(std::size(kNumberColumns)))
{
}

void DesignIndex::enter(TreeItem* item, int column, bool adding)
{
    const bool all = column == AllColumns;
    for (size_t place = 0; place < std::size(kIdentifierColumns); ++place) {
        quint16 identifier = 0;
        // A cell that does not read, or an invalid one, makes no entry and so has nothing to take
        // out.
        if ((all || column == kIdentifierColumns[place]) && identifierOf(item->cell(kIdentifierColumns[place]), &identifier))
            adding ? put(m_identifiers[int(place)], identifier, item) : take(m_identifiers[int(place)], identifier, item);
    }
    for (size_t place = 0; place < std::size(kNumberColumns); ++place) {
        quint8 number = 0;
        if ((all || column == kNumberColumns[place]) && numberOf(item->cell(kNumberColumns[place]), &number))
            adding ? put(m_numbers[int(place)], number, item) : take(m_numbers[int(place)], number, item);
    }
    if (all || column == kClassColumn)
        adding ? put(m_classes, item->itemClass(), item) : take(m_classes, item->itemClass(), item);
    // A message is keyed by all four address texts, so it is re-entered when its class or any
    // address column changes. Other items are never filed by address.
    if ((all || column == kClassColumn || placeOf(kAddressColumns, column) >= 0) && isMessage(item))
        adding ? put(m_addresses, Address::of(item), item) : take(m_addresses, Address::of(item), item);
}

void DesignIndex::add(TreeItem* item, int column)
{
    enter(item, column, true);
}

void DesignIndex::remove(TreeItem* item, int column)
{
    enter(item, column, false);
}

void DesignIndex::addTree(TreeItem* item)
{
    // Depth-first: the item, then each child's whole subtree.
    add(item);
    for (int row = 0; row < item->childCount(); ++row)
        addTree(item->child(row));
}

void DesignIndex::removeTree(TreeItem* item)
{
    remove(item);
    for (int row = 0; row < item->childCount(); ++row)
        removeTree(item->child(row));
}

void DesignIndex::clear()
{
    *this = DesignIndex();
}

const DesignIndex::Items& DesignIndex::withIdentifier(int column, quint16 identifier) const
{
    static const Table<quint16> none;
    const int place = placeOf(kIdentifierColumns, column);
    // A column that is not followed looks in an empty static table, so the result is the empty
    // set.
    return find(place >= 0 ? m_identifiers.at(place) : none, identifier);
}

const DesignIndex::Items& DesignIndex::withNumber(int column, quint8 number) const
{
    static const Table<quint8> none;
    const int place = placeOf(kNumberColumns, column);
    return find(place >= 0 ? m_numbers.at(place) : none, number);
}

const DesignIndex::Items& DesignIndex::ofClass(quint8 itemClass) const
{
    return find(m_classes, itemClass);
}

const DesignIndex::Items& DesignIndex::messagesAt(const Address& address) const
{
    return find(m_addresses, address);
}

DesignIndex DesignIndex::of(TreeItem* root)
{
    // Starts from an empty index and adds every child subtree of root, but not root itself.
    DesignIndex index;
    for (int row = 0; row < root->childCount(); ++row)
        index.addTree(root->child(row));
    return index;
}

bool DesignIndex::operator==(const DesignIndex& other) const
{
    // Two indexes are equal when every table holds the same item set under every key.
    return m_identifiers == other.m_identifiers && m_numbers == other.m_numbers && m_classes == other.m_classes &&
           m_addresses == other.m_addresses;
}
