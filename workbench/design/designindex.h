#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

class TreeItem;

// Where the design's numbers and names are held: for each identifier cell
// (instruction, output, input and reference variable, message source and
// destination), each numbered cell (segment, station address, priority,
// message segments) and each class, the items that hold a given value; and
// the output and input messages of each address. The model keeps it up to
// date at every write of a cell it follows and every row that comes or goes,
// so that a lookup costs what it finds, not a walk of the design: a removed
// station asks a few hundred of them, each of a design of tens of thousands
// of items.
//
// A cell counts as the lookups that walked the design read it: an identifier
// cell by DesignValue::readIdentifier of its text, a numbered cell by the low
// 8 bits of DesignValue::readNumber, the class by TreeItem::itemClass, an
// address by the texts of its four cells.
class DesignIndex
{
public:
    using Items = QSet<TreeItem*>;

    // The four address texts that tie an input message to its output message.
    struct Address {
        QString sourceId;            // column 51
        QString sourceSegment;       // column 50
        QString destinationId;       // column 53
        QString destinationSegment;  // column 52

        static Address of(const TreeItem* item);
        bool operator==(const Address& other) const
        {
            return sourceId == other.sourceId && sourceSegment == other.sourceSegment &&
                   destinationId == other.destinationId && destinationSegment == other.destinationSegment;
        }
    };

    DesignIndex();

    // Whether a write of the column can change what the index holds of an item.
    static bool follows(int column);

    static constexpr int AllColumns = -1;

    // The entries that one column of the item (or all of them) makes; a
    // write of a cell is followed by removing its column's entries before it
    // and adding them after it.
    void add(TreeItem* item, int column = AllColumns);
    void remove(TreeItem* item, int column = AllColumns);
    // The item and everything below it.
    void addTree(TreeItem* item);
    void removeTree(TreeItem* item);
    void clear();

    // The items whose identifier cell of the column (24, 32, 44, 48, 51 or
    // 53) reads as the identifier; empty for any other column.
    const Items& withIdentifier(int column, quint16 identifier) const;
    // The items whose numbered cell of the column (12, 13, 17, 50 or 52)
    // reads as the number; empty for any other column.
    const Items& withNumber(int column, quint8 number) const;
    const Items& ofClass(quint8 itemClass) const;
    // The output and input messages whose four cells hold the address.
    const Items& messagesAt(const Address& address) const;

    // An index made from nothing but the items below `root` (root excluded).
    static DesignIndex of(TreeItem* root);
    bool operator==(const DesignIndex& other) const;
    bool operator!=(const DesignIndex& other) const { return !(*this == other); }

private:
    template <typename Key>
    using Table = QHash<Key, Items>;

    template <typename Key>
    static void put(Table<Key>& table, const Key& key, TreeItem* item);
    template <typename Key>
    static void take(Table<Key>& table, const Key& key, TreeItem* item);
    template <typename Key>
    static const Items& find(const Table<Key>& table, const Key& key);
    // Adds (true) or takes (false) the entries of a column of the item.
    void enter(TreeItem* item, int column, bool adding);

    QVector<Table<quint16>> m_identifiers;  // by the place of the column in kIdentifierColumns
    QVector<Table<quint8>> m_numbers;       // by the place of the column in kNumberColumns
    Table<quint8> m_classes;
    Table<Address> m_addresses;
};

uint qHash(const DesignIndex::Address& address, uint seed = 0);
