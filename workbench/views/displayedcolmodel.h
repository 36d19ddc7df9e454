#pragma once

#include <QStandardItemModel>
#include <QVariant>
#include <QVector>

// A check list of the columns of one of the workbench's big tables: per
// column a "Visible" tick and the column's name ("Class"). The trace table is
// described for the name "MainATModel", the design tree for any other name.
class DisplayedColModel : public QStandardItemModel
{
    Q_OBJECT

public:
    // Lists the described table's columns from `firstColumn` up to, not
    // including, `endColumn`; a range past the table's columns is cut to them.
    DisplayedColModel(const QString& tableName, int firstColumn, int endColumn, int rows, int columns,
                      QObject* parent = nullptr);

private:
    QVector<QVariant> m_columnNames;
};
