#pragma once

#include "treeitem.h"

#include <QHash>
#include <QMap>
#include <QModelIndex>
#include <mutex>
#include <QObject>
#include <QVariant>
#include <QVector>

class MainDTModel;

// The design cells that one station runner reads and writes, kept apart from
// the design model so that the runner's thread never touches the model.
//
// The object lives on the model's thread. It copies the rows of the station,
// of its variables and of its messages when it is made, and follows the
// model's changes of those rows from then on. The runner reads the copy and
// writes live cells through it: the copy changes at once and the write goes
// to the model's queued entry, in the order of the calls. Until such a write
// has reached the model, the model's own changes of that cell are not copied
// over it, so the runner always reads back what it wrote last.
class StationCells : public QObject
{
    Q_OBJECT

public:
    StationCells(MainDTModel* model, const QModelIndex& station);
    ~StationCells() override;

    // Row numbers: 0 the station, then the variables, then the messages, in
    // the order of the model's queries.
    static constexpr int StationRow = 0;
    int variableCount() const { return m_variableCount; }
    int messageCount() const { return m_rows.size() - 1 - m_variableCount; }
    int variableRow(int i) const { return 1 + i; }
    int messageRow(int i) const { return 1 + m_variableCount + i; }

    // Any thread.
    QVariant read(int row, int column) const;
    void write(int row, int column, const QVariant& value);
    // The column-0 index of a row, as the model gave it.
    QModelIndex index(int row) const { return m_rows.at(row).index; }
    // The row of an index of one of these items (any column), -1 when none.
    int rowOf(const QModelIndex& index) const;
    // Refreshment Enabled of the first Output Variable of the design that
    // carries the identifier; false when none does.
    bool producerRefreshment(quint16 identifier) const;
    QString baStatusText(quint16 code) const;

private slots:
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

private:
    struct Row {
        QModelIndex index;
        TreeItem::Path path;
        QVector<QVariant> cells;
    };
    void addRow(const QModelIndex& index);
    void acknowledge(int row, int column);
    void takeProducers();

    MainDTModel* m_model;
    int m_variableCount = 0;
    mutable std::mutex m_mutex;
    QVector<Row> m_rows;
    QHash<const void*, int> m_rowOfItem;
    // Writes posted to the model and not yet applied there, per cell.
    QHash<QPair<int, int>, int> m_pending;
    QMap<quint16, bool> m_producerRefreshment;
};
