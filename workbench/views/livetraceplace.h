// Keeps a trace view on the rows its user looks at while a running capture
// pushes the oldest rows out of its table: the row at the top of the view
// stays at the top, and a view that shows the last row goes on following
// the end. Without it the view would keep its scroll position, and the rows
// under it would change at every batch of new lines.
#ifndef QUENDRIX_LIVETRACEPLACE_H
#define QUENDRIX_LIVETRACEPLACE_H

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

class MainATModel;
class QTableView;

class LiveTracePlace : public QObject
{
    Q_OBJECT

public:
    // Follows the model's changes for as long as both live; the view shows
    // that model.
    LiveTracePlace(QTableView* view, MainATModel* model);

private:
    void remember();
    void restore();

    QPointer<QTableView> m_view;
    QPersistentModelIndex m_top;
    bool m_atEnd = false;
    bool m_dropped = false;
};

#endif
