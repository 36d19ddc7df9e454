#pragma once

#include <QList>
#include <QObject>

class QBoxLayout;
class QWidget;

// Panels laid side by side in rows that the space at hand decides: as many
// panels as fit in a row go into it, in their order, the next ones into a new
// row below, and the panels of one row share its width. The rows follow the
// width of `measured` (less `margins`, the space its content loses to its
// layout), so a page never needs to scroll sideways to show a panel.
class PanelRows : public QObject
{
    Q_OBJECT
public:
    // `row`, an item of `column`, holds the panels; it becomes the first row
    // (its spacers go: the panels fill it), and the next rows are made below.
    PanelRows(QWidget* measured, int margins, QBoxLayout* column, QBoxLayout* row, const QList<QWidget*>& panels);

    // The number of panels in each row, top to bottom.
    QList<int> rowSizes() const;

    // The rows that a width gives the panels.
    QList<int> rowsFor(int width) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange();
    int neededWidth(QWidget* panel) const;

    QWidget* m_measured;
    int m_margins;
    QBoxLayout* m_column;
    QList<QWidget*> m_panels;
    QList<QBoxLayout*> m_rows;
    QList<int> m_sizes;
};
