/*
 * Sends built items through the model's own dropMimeData, using the payload the items box drags,
 * so a drop from code gets a drop's defaults and undo step.
 */
#include "designdrop.h"

#include "maindtmodel.h"

#include <QDataStream>
#include <QMap>
#include <QMimeData>
#include <QVariant>

#include <memory>

QMimeData* itemsBoxPayload(const QString& kind)
{
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    // One record in item-model list form: a row, a column, then a role map whose display text is
    // the kind.
    stream << 0 << 0 << QMap<int, QVariant>{{Qt::DisplayRole, kind}, {Qt::DecorationRole, QStringLiteral("icon")}};
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), encoded);
    return data;
}

bool dropItem(MainDTModel& model, const QString& kind, const QModelIndex& target, int row)
{
    // The payload is freed when the drop returns.
    std::unique_ptr<QMimeData> data(itemsBoxPayload(kind));
    return model.dropMimeData(data.get(), Qt::CopyAction, row, -1, target);
}
