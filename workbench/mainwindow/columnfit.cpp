#include "columnfit.h"

#include <QAbstractItemView>
#include <QHeaderView>

#include <algorithm>
#include <memory>

namespace {

void growColumns(QAbstractItemView* view, QHeaderView* header, int first, int last)
{
    for (int column = first; column <= last; ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int needed = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

} // namespace

void followColumnTexts(QAbstractItemView* view, QHeaderView* header)
{
    QAbstractItemModel* model = view->model();
    // The first rows of a table set its columns; later rows of the same kind
    // (a trace's lines) write the same formats and are not measured again,
    // which would cost a pass over the shown rows at every new line.
    auto fitted = std::make_shared<bool>(false);
    const auto rowsCame = [view, header, model, fitted] {
        if (model->rowCount() == 0) {
            *fitted = false;
        } else if (!*fitted) {
            *fitted = true;
            growColumns(view, header, 0, header->count() - 1);
        }
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, rowsCame);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, rowsCame);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, rowsCame);
    // A changed cell (a Mnemonic's live value) is measured as it comes.
    QObject::connect(model, &QAbstractItemModel::dataChanged, view,
                     [view, header](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         growColumns(view, header, topLeft.column(), bottomRight.column());
                     });
}

void fitColumnTexts(QAbstractItemView* view, QHeaderView* header)
{
    growColumns(view, header, 0, header->count() - 1);
}
