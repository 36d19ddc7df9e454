#pragma once

#include <QMetaObject>
#include <QModelIndex>
#include <QSet>

class MainDTModel;
class QAbstractProxyModel;
class QTreeView;
class QUndoCommand;
class TreeItem;

// A design tree view follows every row that comes or goes through each of
// its expanded items (the view keeps them as persistent indexes of its
// model, and the model updates them all at each row change): a change of
// thousands of rows in a design shown with thousands of items expanded
// would take tens of seconds. While a hold lasts the view shows the design
// collapsed; at its end the items that were expanded and are still in the
// design are expanded again and the view scrolls back to where it was.
// Items that come into the design meanwhile show collapsed, as they would.
// Collapsing and expanding again costs about what laying the whole tree out
// does, so a change of a few rows is left to the view to follow.
// The view's model is a proxy of the design model.
class DesignTreeExpansionHold
{
public:
    // Changes of more rows than this are held.
    static constexpr int kFewRows = 50;

    // A hold for a change of about `rows` rows.
    DesignTreeExpansionHold(QTreeView* view, int rows);
    ~DesignTreeExpansionHold();
    DesignTreeExpansionHold(const DesignTreeExpansionHold&) = delete;
    DesignTreeExpansionHold& operator=(const DesignTreeExpansionHold&) = delete;

    // The rows of an item and everything below it.
    static int rowsOf(const MainDTModel& model, const QModelIndex& item);
    // The rows an undo step adds or removes, its nested steps included.
    static int rowsOf(const QUndoCommand* step);

private:
    void take(const QModelIndex& item);
    void forget(const QModelIndex& parent, int first, int last);
    void forgetTree(const QModelIndex& item);
    void restore(const QModelIndex& item);

    QTreeView* m_view;
    QAbstractProxyModel* m_proxy = nullptr;
    MainDTModel* m_model = nullptr;
    QSet<const TreeItem*> m_expanded;  // items of the design, never read through
    QMetaObject::Connection m_removals;
    int m_scroll = 0;
    bool m_held = false;  // the view was collapsed for the hold
};
