#pragma once

#include "treeitemmodel.h"

#include <QHash>
#include <QList>
#include <QVector>

// The mnemonics page of the capture analysis: one row per Mnemonic item of
// the design with where it sits, its definition and two live columns that
// the capture fills in, the number of changes of its value and its last value.
class MnemoATModel : public TreeItemModel
{
    Q_OBJECT

public:
    enum Column : int {
        MnemonicColumn = 0,
        OwnerColumn = 1,
        RenderingColumn = 2,
        EndiannessColumn = 3,
        DescriptionColumn = 4,
        StartBitColumn = 5,
        StopBitColumn = 6,
        ByteSizeColumn = 7,
        DataTypeColumn = 8,
        ChangesColumn = 9,
        ValueColumn = 10,
        PixmapColumn = 11,
        ColumnCount = 12
    };

    explicit MnemoATModel(QObject* parent = nullptr);

    // The twelve column names, translated, in column order.
    static QVector<QVariant> getColumnPropertyData();

    // Empties the table; the next setMainDTMnemoIdxes is then accepted.
    void clear();
    // Builds one row per design Mnemonic index, in list order. Refused
    // (false, nothing changed) while the table still holds the last list.
    bool setMainDTMnemoIdxes(const QList<QModelIndex>& mnemos);
    // The live columns of the row built for `mnemo`, found by the index
    // exactly as it was given; false for an index that was not.
    bool setValueStr(const QModelIndex& mnemo, const QString& text);
    bool setDataChangesCounter(const QModelIndex& mnemo, quint64 count);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Stores a changed value whatever the role; false when unchanged.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Rows are selectable, never editable.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void fillRow(int row, const QModelIndex& mnemo);
    bool setLiveCell(const QModelIndex& mnemo, int column, const QVariant& value);

    QList<QModelIndex> m_mnemoIdxes;
    QHash<QModelIndex, QModelIndex> m_rowOfMnemo;
};
