#include "grouprows.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QWidget>

#include <algorithm>

GroupRows::GroupRows(QWidget* measured, int margins, QBoxLayout* row, int groupSize)
    : QObject(measured), m_measured(measured), m_margins(margins), m_groupSize(std::max(1, groupSize)),
      m_grid(new QGridLayout)
{
    while (row->count() > 0 && !row->itemAt(0)->spacerItem())
        m_items << row->takeAt(0);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(row->spacing());
    m_grid->setVerticalSpacing(row->spacing());
    // The groups share the row's width, rather than leave it to the spacers.
    row->insertLayout(0, m_grid, 1);
    measured->installEventFilter(this);
    arrange();
}

int GroupRows::groupsPerRow() const
{
    return m_perRow;
}

// The width of `perRow` groups side by side: each grid column as wide as
// the widest item it holds.
int GroupRows::neededWidth(int perRow) const
{
    const int columns = perRow * m_groupSize;
    QList<int> widths;
    for (int column = 0; column < columns; ++column)
        widths << 0;
    const int groups = (m_items.size() + m_groupSize - 1) / m_groupSize;
    for (int i = 0; i < m_items.size(); ++i) {
        const int column = (i / m_groupSize) % perRow * m_groupSize + i % m_groupSize;
        widths[column] = std::max(widths.at(column), m_items.at(i)->minimumSize().width());
    }
    int width = 0;
    for (int column = 0; column < std::min(columns, groups * m_groupSize); ++column)
        width += widths.at(column);
    return width + (std::min(columns, groups * m_groupSize) - 1) * m_grid->horizontalSpacing();
}

int GroupRows::groupsPerRowFor(int width) const
{
    const int groups = (m_items.size() + m_groupSize - 1) / m_groupSize;
    int perRow = std::max(1, groups);
    while (perRow > 1 && neededWidth(perRow) > width)
        --perRow;
    // As many rows as that needs, filled evenly: four groups that do not
    // fit in one row go two by two rather than three and one.
    const int rows = (groups + perRow - 1) / perRow;
    return std::max(1, (groups + rows - 1) / rows);
}

bool GroupRows::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_measured && event->type() == QEvent::Resize)
        arrange();
    return QObject::eventFilter(watched, event);
}

void GroupRows::arrange()
{
    const int perRow = groupsPerRowFor(m_measured->width() - m_margins);
    if (perRow == m_perRow)
        return;
    m_perRow = perRow;
    while (m_grid->count() > 0)
        m_grid->takeAt(0);
    // The last item of a group (its texts) takes the group's share.
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_grid->setColumnStretch(column, 0);
    for (int group = 0; group < perRow; ++group)
        m_grid->setColumnStretch((group + 1) * m_groupSize - 1, 1);
    for (int i = 0; i < m_items.size(); ++i) {
        const int group = i / m_groupSize;
        const int row = group / perRow;
        const int column = group % perRow * m_groupSize + i % m_groupSize;
        QLayoutItem* item = m_items.at(i);
        if (QLayout* layout = item->layout())
            m_grid->addLayout(layout, row, column);
        else
            m_grid->addItem(item, row, column);
    }
}
