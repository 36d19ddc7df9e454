/*
 * Builds the check list at construction. It picks the column descriptions of the trace or design
 * model by table name and sets the two header titles. It then fills one row per listed column with
 * an editable "false" tick and a read-only name.
 */
#include "displayedcolmodel.h"

#include "mainatmodel.h"
#include "maindtmodel.h"

DisplayedColModel::DisplayedColModel(const QString& tableName, int firstColumn, int endColumn, int rows,
                                     int columns, QObject* parent)
    : QStandardItemModel(qMax(rows, 0), qMax(columns, 0), parent),
      m_columnNames(tableName == QLatin1String("MainATModel") ? MainATModel::getColumnPropertyData()
                                                              : MainDTModel::getColumnPropertyData())
{
    setHeaderData(0, Qt::Horizontal, tr("Visible"), Qt::EditRole);
    setHeaderData(1, Qt::Horizontal, tr("Class"), Qt::EditRole);
    const int first = qMax(firstColumn, 0);
    // For example, firstColumn 2 and endColumn 99 with 20 names lists columns 2 to 19 into rows 0
    // to 17; setItem adds rows when rows was smaller.
    const int end = qMin(endColumn, m_columnNames.size());
    for (int column = first; column < end; ++column) {
        auto* visible = new QStandardItem(QStringLiteral("false"));
        visible->setEditable(true);
        auto* name = new QStandardItem(m_columnNames.at(column).toString());
        name->setEditable(false);
        setItem(column - first, 0, visible);
        setItem(column - first, 1, name);
    }
}
