#pragma once

#include "tracelineindex.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QVector>

// The frame trace table: one row per line of a trace file, 22 tab-separated
// fields a line. The model never holds the file's text: it keeps a sparse
// index of where lines start (TraceLineIndex) and reads the lines a view asks
// for again, keeping the last few blocks of parsed lines. Row changes are
// announced as layout changes only, so a view keeps its place while a capture
// appends rows.
class MainATModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        AnchorColumn = 0,
        NumberColumn = 1,
        RelativeDateColumn = 2,
        RelativeTickColumn = 3,
        AbsoluteTickColumn = 5,
        ControlColumn = 8,
        MnemonicColumn = 12,
        PixmapColumn = 17,
        ColumnCount = 22
    };
    // Speed code of a capture whose bus speed is not known.
    static constexpr quint8 kUnknownSpeed = 4;
    // Rows a running capture's table keeps: a view spends a few bytes on
    // every row it is told of, so a table that grew with a capture would
    // grow for as long as the capture runs.
    static constexpr int kLiveRows = 1000000;

    explicit MainATModel(QObject* parent = nullptr);
    ~MainATModel() override;

    // The 22 translated header texts, in column order.
    static QVector<QVariant> getColumnPropertyData();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Column 0 with a true value makes the row the anchor. Always false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Shows the trace file at `path`: empties the table, indexes the file
    // (reporting generateProgress and letting the event loop run every
    // 100 ms) and makes its first line the anchor. Safe to call again from a
    // slot run during the indexing: the older indexing then gives up.
    void setFilePath(const QString& path);
    // Appends rows whose lines start at `offsets` (at most `count` of them).
    void addRows(int count, QList<qint64> offsets);
    // From now on rows added past `rows` push the oldest rows out (whole
    // strides of them), so that the table shows the last lines of the file;
    // 0: no limit. setFilePath sets no limit.
    void setRowLimit(int rows);
    int rowLimit() const { return m_rowLimit; }
    void incRow(qint64 offset);
    void setAbsoluteCounterAnchor(quint64 tick);
    void setOrvigilSpeed(quint8 code);
    // Positions the trace file at the start of the row's line; false when
    // the row or its line does not exist.
    bool skipToRow(int row) const;

    quint64 anchorTick() const { return m_anchorTick; }
    quint8 orvigilSpeed() const { return m_speed; }
    // Heap bytes of the line index.
    qint64 indexMemoryBytes() const { return m_index.memoryBytes(); }

    // Text of a relative time in microseconds: sign, optional days, then
    // "hh:mm:ss.mmm uuu s".
    static QString relativeDateText(qint64 microseconds);

signals:
    void generateProgress(int percent);
    // Within a layout change: the row limit pushed the oldest `rows` out,
    // and the rows that stay moved up by as many.
    void frontRowsDropped(int rows);

private:
    using Block = QVector<QStringList>;

    void resetTable();
    void indexFile(quint64 generation);
    void appendOffsets(const QList<qint64>& offsets);
    void dropRowsOverLimit();
    void announceLayoutChange(int rowCount);
    QStringList fields(int row) const;
    QString field(int row, int column) const;
    quint64 absoluteTick(int row) const;
    qint64 relativeTick(int row) const;
    QString displayText(int row, int column) const;
    static quint64 tickOf(const QString& text);

    QVector<QVariant> m_headers;
    int m_rowCount = 0;
    int m_rowLimit = 0;
    mutable QFile m_file;
    TraceLineIndex m_index;
    quint64 m_anchorTick = 0;
    quint8 m_speed = kUnknownSpeed;

    // Parsed lines of recently read strides of rows, keyed by stride number.
    // Only strides whose lines all ended with a line feed are kept, as the
    // last line of a file that is being written may still grow.
    mutable QCache<int, Block> m_blocks;

    // Each setFilePath call takes a new generation; an indexing run that
    // finds a newer one after the event loop ran leaves everything alone.
    quint64 m_generation = 0;
    bool m_indexing = false;
    // Bytes being indexed, and rows added meanwhile past them.
    qint64 m_indexedSize = 0;
    QList<qint64> m_offsetsAddedWhileIndexing;
};
