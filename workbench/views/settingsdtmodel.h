#pragma once

#include <QList>
#include <QStandardItemModel>

class StatusBarHost;

// The property panel of the design page: a fixed tree of 42 property rows
// (nine of them groups with child rows) in two columns, "Property" and
// "Value". Each value cell stands for one design column of the selected
// item; the main window shows the rows of the item's class, fills them from
// the design and writes accepted edits back. The model checks and normalises
// the time, delay and identifier cells and keeps the editability of dependent
// cells in step with the box that governs them.
class SettingsDTModel : public QStandardItemModel
{
    Q_OBJECT

public:
    static constexpr int RowCount = 42;
    static constexpr int NoDesignColumn = -1;

    // A property cell: a top-level row, or child `child` of group row `row`.
    struct Cell {
        int row = -1;
        int child = -1;  // -1 for the top-level row itself
        bool operator==(const Cell& other) const { return row == other.row && child == other.child; }
    };

    // Refused values with a message are reported to `host`'s status bar at
    // level 1. Without a host every value is refused: the model is then not
    // in the main window's panel.
    SettingsDTModel(int rows, int columns, QObject* parent, StatusBarHost* host);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The design column a property cell shows, NoDesignColumn for group rows
    // and cells that do not exist.
    static int designColumnOf(const Cell& cell);
    // The property cell of a design column; an invalid cell (row -1) for the
    // columns without one.
    static Cell cellOfDesignColumn(int column);
    // Every cell with a design column, in row order (children after their group).
    static QList<Cell> mappedCells();
    // The value index of a cell in this model.
    QModelIndex valueIndex(const Cell& cell) const;
    // The cell of a value index (either column), an invalid cell for others.
    static Cell cellOf(const QModelIndex& index);

private:
    void buildRows();
    bool refuse(const QString& message);
    bool numberRule(QVariant& value, const char* message);
    bool identifierRule(QVariant& value);
    void setChildrenEditable(int row, bool editable);
    bool setTopLevelData(const QModelIndex& index, QVariant& value);

    StatusBarHost* m_host;
};
