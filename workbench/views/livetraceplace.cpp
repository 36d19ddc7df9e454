#include "livetraceplace.h"

#include "mainatmodel.h"

#include <QScrollBar>
#include <QTableView>

LiveTracePlace::LiveTracePlace(QTableView* view, MainATModel* model)
    : QObject(model)
    , m_view(view)
{
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, &LiveTracePlace::remember);
    connect(model, &MainATModel::frontRowsDropped, this, [this] { m_dropped = true; });
    connect(model, &QAbstractItemModel::layoutChanged, this, &LiveTracePlace::restore);
}

// Before the change: the row at the top (its index follows its line through
// the change, or becomes invalid when the line goes), and whether the view
// shows the end.
void LiveTracePlace::remember()
{
    m_dropped = false;
    if (!m_view || m_view->model() != sender())
        return;
    const QScrollBar* bar = m_view->verticalScrollBar();
    m_atEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
    m_top = m_view->indexAt(QPoint(0, 0));
}

void LiveTracePlace::restore()
{
    const QPersistentModelIndex top = m_top;
    m_top = QPersistentModelIndex();
    if (!m_dropped || !m_view || m_view->model() != sender())
        return;
    m_dropped = false;
    if (m_atEnd)
        m_view->scrollToBottom();
    else if (top.isValid())
        m_view->scrollTo(top, QAbstractItemView::PositionAtTop);
    else
        m_view->scrollToTop(); // the rows looked at are gone: the oldest kept
}
