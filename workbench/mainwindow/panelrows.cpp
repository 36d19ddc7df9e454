/*
 * Lays the panels out in rows that change with the width of the measured widget, which reports
 * each resize through this object's event filter. rowsFor packs the panels greedily into rows, and
 * arrange rebuilds the rows only when that packing differs from the last one. The first row also
 * serves as the model for the spacing and margins of every row added later.
 */
#include "panelrows.h"

#include <QBoxLayout>
#include <QEvent>
#include <QWidget>

#include <algorithm>

PanelRows::PanelRows(QWidget* measured, int margins, QBoxLayout* column, QBoxLayout* row,
                     const QList<QWidget*>& panels)
    : QObject(measured), m_measured(measured), m_margins(margins), m_column(column), m_panels(panels)
{
    // Walks backwards so that takeAt does not shift the items still to be checked.
    for (int i = row->count() - 1; i >= 0; --i)
        if (row->itemAt(i)->spacerItem())
            delete row->takeAt(i);
    m_rows << row;
    measured->installEventFilter(this);
    arrange();
}

QList<int> PanelRows::rowSizes() const
{
    return m_sizes;
}

int PanelRows::neededWidth(QWidget* panel) const
{
    // Takes whichever is larger, the widget's fixed minimum or its size hint's width.
    return std::max(panel->minimumWidth(), panel->minimumSizeHint().width());
}

QList<int> PanelRows::rowsFor(int width) const
{
    QList<int> sizes;
    int used = 0;
    for (QWidget* panel : m_panels) {
        const int needed = neededWidth(panel);
        const int spacing = m_rows.first()->spacing();
        // A panel joins the current row when it and one spacing still fit. The first panel of a
        // row always goes in, even when it is wider than the width. With width 500, spacing 10 and
        // three panels of 200: 200, then 410, then 620 > 500 gives [2, 1].
        if (!sizes.isEmpty() && used + spacing + needed <= width) {
            ++sizes.last();
            used += spacing + needed;
            continue;
        }
        sizes << 1;
        used = needed;
    }
    return sizes;
}

bool PanelRows::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_measured && event->type() == QEvent::Resize)
        arrange();
    return QObject::eventFilter(watched, event);
}

void PanelRows::arrange()
{
    const QList<int> sizes = rowsFor(m_measured->width() - m_margins);
    // An unchanged packing moves nothing, so most resizes cost no relayout.
    if (sizes == m_sizes)
        return;
    m_sizes = sizes;
    for (QBoxLayout* row : m_rows)
        for (QWidget* panel : m_panels)
            row->removeWidget(panel);
    while (m_rows.size() < sizes.size()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(m_rows.first()->spacing());
        row->setContentsMargins(m_rows.first()->contentsMargins());
        // New rows go just below the last row, so the rows stay together in the column.
        m_column->insertLayout(m_column->indexOf(m_rows.last()) + 1, row);
        m_rows << row;
    }
    while (m_rows.size() > sizes.size()) {
        QBoxLayout* row = m_rows.takeLast();
        m_column->removeItem(row);
        // removeItem only detaches the layout; its panels were taken out above.
        delete row;
    }
    int next = 0;
    for (int r = 0; r < sizes.size(); ++r) {
        for (int i = 0; i < sizes.at(r); ++i)
            m_rows.at(r)->addWidget(m_panels.at(next++), 1);
    }
}
