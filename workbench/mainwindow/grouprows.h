#pragma once

#include <QList>
#include <QObject>

class QBoxLayout;
class QGridLayout;
class QLayoutItem;
class QWidget;

// The items of a row, taken in groups of a few (a button and the texts
// beside it), in as few rows as the space at hand allows, the groups spread
// evenly over them, and the items of the groups lined up in columns. The rows follow the width of `measured` less
// `margins` (the space the content around the row takes across), so that a
// page never needs to scroll sideways to show a group whole.
class GroupRows : public QObject
{
    Q_OBJECT
public:
    // The items of `row` before its trailing spacers, `groupSize` to a
    // group, go into a grid that takes their place in the row.
    GroupRows(QWidget* measured, int margins, QBoxLayout* row, int groupSize);

    // The number of groups side by side in a row.
    int groupsPerRow() const;

    // The groups side by side in a row for a width (one at least).
    int groupsPerRowFor(int width) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    int neededWidth(int perRow) const;

    QWidget* m_measured;
    int m_margins;
    int m_groupSize;
    QGridLayout* m_grid;
    QList<QLayoutItem*> m_items;
    int m_perRow = 0;
};
