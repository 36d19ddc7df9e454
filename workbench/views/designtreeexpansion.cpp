/*
 * Implements the hold as a scoped object. The constructor records which design items the view
 * shows expanded, as TreeItem pointers rather than indexes, then collapses the view. The
 * destructor expands those still recorded and sets the scroll bar back. While the hold lives, a
 * connection to the model's rowsAboutToBeRemoved drops removed items and their subtrees from the
 * record, so a pointer freed by a removal is never matched against a new item. The two rowsOf
 * helpers measure the size of a change, given to the constructor as rows.
 */
#include "designtreeexpansion.h"

#include "maindtaddcommand.h"
#include "maindtmodel.h"
#include "maindtremovecommand.h"

#include <QAbstractProxyModel>
#include <QScrollBar>
#include <QTreeView>

int DesignTreeExpansionHold::rowsOf(const MainDTModel& model, const QModelIndex& item)
{
    // The invalid root counts nothing itself, so rowsOf(model, QModelIndex()) gives every row of
    // the design, and a leaf gives 1.
    int rows = item.isValid() ? 1 : 0;
    for (int row = 0; row < model.rowCount(item); ++row)
        rows += rowsOf(model, model.index(row, 0, item));
    return rows;
}

int DesignTreeExpansionHold::rowsOf(const QUndoCommand* step)
{
    if (!step)
        return 0;
    int rows = 0;
    // A remove step counts as one row and an add step as its rows(); any other step counts only
    // through its children, so a macro of three removals gives 3.
    if (dynamic_cast<const MainDTRemoveCommand*>(step))
        rows = 1;
    else if (const auto* add = dynamic_cast<const MainDTAddCommand*>(step))
        rows = add->rows();
    for (int child = 0; child < step->childCount(); ++child)
        rows += rowsOf(step->child(child));
    return rows;
}

DesignTreeExpansionHold::DesignTreeExpansionHold(QTreeView* view, int rows) : m_view(view)
{
    m_proxy = qobject_cast<QAbstractProxyModel*>(view->model());
    m_model = m_proxy ? qobject_cast<MainDTModel*>(m_proxy->sourceModel()) : nullptr;
    // No hold when the view's model is not a proxy over a MainDTModel, or when the change is 50
    // rows or fewer.
    if (!m_model || rows <= kFewRows)
        return;
    for (int row = 0; row < m_model->rowCount(); ++row)
        take(m_model->index(row, 0));
    // Nothing expanded means nothing to restore, so the view is left alone and the destructor does
    // nothing.
    m_held = !m_expanded.isEmpty();
    if (!m_held)
        return;
    m_scroll = view->verticalScrollBar()->value();
    // An item that goes takes its place in the hold with it: no item made
    // meanwhile is taken for it.
    m_removals = QObject::connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, view,
                                  [this](const QModelIndex& parent, int first, int last) {
                                      forget(parent, first, last);
                                  });
    view->collapseAll();
}

DesignTreeExpansionHold::~DesignTreeExpansionHold()
{
    if (!m_held)
        return;
    // The lambda captures this, so the connection must end before the hold does.
    QObject::disconnect(m_removals);
    for (int row = 0; row < m_model->rowCount(); ++row)
        restore(m_model->index(row, 0));
    // Lays the expanded tree out before the old scroll value is set, so that the scroll bar's
    // range already covers the expanded rows.
    m_view->doItemsLayout();
    m_view->verticalScrollBar()->setValue(m_scroll);
}

void DesignTreeExpansionHold::take(const QModelIndex& item)
{
    const int rows = m_model->rowCount(item);
    if (rows == 0)
        return;  // a leaf shows nothing expanded
    // Expansion is asked of the view through the proxy's index, but the source model's own item is
    // what is stored.
    if (m_view->isExpanded(m_proxy->mapFromSource(item)))
        m_expanded.insert(m_model->getItem(item));
    for (int row = 0; row < rows; ++row)
        take(m_model->index(row, 0, item));
}

void DesignTreeExpansionHold::forget(const QModelIndex& parent, int first, int last)
{
    // first and last are inclusive rows under parent, as the signal gives them, and the signal
    // comes before the rows go, while their items can still be reached.
    for (int row = first; row <= last; ++row)
        forgetTree(m_model->index(row, 0, parent));
}

void DesignTreeExpansionHold::forgetTree(const QModelIndex& item)
{
    m_expanded.remove(m_model->getItem(item));
    for (int row = 0; row < m_model->rowCount(item); ++row)
        forgetTree(m_model->index(row, 0, item));
}

// Children first: an item under a collapsed one is only noted as expanded,
// while one the view shows is laid out at once with all it shows.
void DesignTreeExpansionHold::restore(const QModelIndex& item)
{
    const int rows = m_model->rowCount(item);
    if (rows == 0)
        return;
    for (int row = 0; row < rows; ++row)
        restore(m_model->index(row, 0, item));
    if (m_expanded.contains(m_model->getItem(item)))
        m_view->expand(m_proxy->mapFromSource(item));
}
