#pragma once

#include "treeitemmodel.h"

#include <QMap>
#include <QPair>
#include <QStringList>
#include <QVector>

// The transaction tree of a capture: category rows (variable transfers,
// message transfers, urgent and normal aperiodic requests), under each the
// identifiers seen, under an identifier its reply types, and under an
// acknowledged message reply its acknowledgement types. The main window
// writes every counter and text by key (identifier, frame control code);
// rows are created the first time a key is written.
//
// Rows are found through maps of tree nodes, never through a search of the
// tree. Nodes (not indexes) are kept so that a removal elsewhere cannot make
// an entry point at another row; removing rows purges every entry that names
// a removed node.
class TransactionATModel : public TreeItemModel
{
    Q_OBJECT

public:
    using Key = QPair<unsigned short, unsigned char>;  // (identifier, control code)

    enum Column {
        TransactionColumn = 0,
        RequestColumn,
        ReplyColumn,
        NoReplyColumn,
        NoAckColumn,
        GlitchesColumn,
        JitterColumn,
        DurationColumn,
        RefreshStateColumn,
        NoRefreshColumn,
        NoRefreshDateColumn,
        DataChangesColumn,
        DataLengthColumn,
        DataValueColumn,
        StateColumn,
        ColumnCount
    };

    explicit TransactionATModel(QObject* parent = nullptr);
    ~TransactionATModel() override;

    // Column 0 texts of the category and group rows.
    static QStringList titles();

    // The 15 translated header texts, in column order.
    static QVector<QVariant> getColumnPropertyData();

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Stores a value that differs from the cell's; false for an equal one.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Vertical headers read "Value".
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Also forgets the keys of the removed rows.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Removes every row and forgets every key; the padding identifier stays.
    void clear();
    void setPadding(quint16 identifier);
    // Removes the children of a row, last first.
    bool removeIdxChilds(const QModelIndex& parent);

    // Writers by key: each finds or creates the key's row, writes the value
    // when the row kind takes it, and is false only for a control code that
    // names no transaction.
    bool setRequestReplyCounter(const Key& key, quint64 value);
    bool setNoReplyCounter(const Key& key, quint64 value);
    bool setNoAckCounter(const Key& key, quint64 value);
    bool setGlitchesCounter(const Key& key, quint64 value);
    bool setJitterMaxDurationStr(const Key& key, const QString& value);
    bool setTransactionDurationStr(const Key& key, const QString& value);
    bool setRefreshStateStr(const Key& key, const QString& value);
    bool setNoRefreshCounter(const Key& key, quint64 value);
    bool setNoRefreshDateStr(const Key& key, const QString& value);
    bool setDataChangesCounter(const Key& key, quint64 value);
    bool setDataLength(const Key& key, quint64 value);
    bool setDataValueStr(const Key& key, const QString& value);
    bool setIdState(const Key& key, quint8 value);

    // The five totals of the analysis overview, each stored where its pointer
    // is not null: answered variable transactions, variable transactions with
    // lost replies, variable transactions never answered, answered message
    // transactions, unanswered message transactions. False, with nothing
    // stored, while the tree is empty.
    bool getTransactionCounters(quint64* variablesAnswered, quint64* variablesLostReply,
                                quint64* variablesNeverAnswered, quint64* messagesAnswered,
                                quint64* messagesUnanswered);

signals:
    void newCategoryCreated();
    void firstCategoryChildCreated(const QModelIndex& category);

private:
    // Which rows of a key a writer fills.
    enum class Rows { Every, Identifiers, VariableIdentifiers, MessageIdentifiers };

    static bool isIdentifierCode(unsigned char code);
    // Title of the row that holds an aperiodic category.
    static QString groupTitle();
    bool isKnownCode(unsigned char code) const;
    QModelIndex indexOf(TreeItem* item, int column = 0) const;
    TreeItem* appendRow(TreeItem* parent, const QVector<QVariant>& values);
    QVector<QVariant> dashRow(const QString& title) const;
    void forgetSubtree(TreeItem* item);

    TreeItem* categoryRow(unsigned char code);
    TreeItem* identifierRow(unsigned short identifier, unsigned char code);
    TreeItem* keyRow(unsigned short identifier, unsigned char code);
    bool writeKey(const Key& key, Rows rows, int column, const QVariant& value);
    void updateReplySum(TreeItem* parent);
    void addTotals(TreeItem* item, bool messages);

    QMap<bool, QString> m_flagIcons;
    QMap<unsigned char, QString> m_controlNames;
    QMap<unsigned char, unsigned char> m_replyParents;
    QMap<unsigned char, TreeItem*> m_categoryRows;
    QMap<unsigned char, TreeItem*> m_groupRows;
    QMap<QPair<unsigned short, TreeItem*>, TreeItem*> m_identifierRows;  // (identifier, category row)
    QMap<QPair<unsigned char, TreeItem*>, TreeItem*> m_replyRows;        // (control code, parent row)
    QMap<unsigned char, QString> m_categoryTitles;
    quint64 m_variablesAnswered = 0;
    quint64 m_variablesLostReply = 0;
    quint64 m_variablesNeverAnswered = 0;
    quint64 m_messagesAnswered = 0;
    quint64 m_messagesUnanswered = 0;
    quint16 m_padding = 0;
};
