#pragma once

#include <QSortFilterProxyModel>

// The control page's view of the design: the network, its segments, the
// stations bound to a board and, below them, what can be driven live.
class MainCTModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit MainCTModel(QObject* parent = nullptr);

    // Whether Data Rendering rows pass; the caller re-filters afterwards.
    void setLabelsVisible(bool visible) { m_labelsVisible = visible; }
    bool labelsVisible() const { return m_labelsVisible; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_labelsVisible;
};
