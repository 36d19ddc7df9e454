#include "maindtdroprules.h"
#include "maindthost.h"
#include "maindtinitcommand.h"
#include "maindtmodel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QInputDialog>
#include <QMimeData>
#include <QThread>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

// New items come by drops from the items box or the design tree's context
// menu. The payload names the kind of item; the kind and the class word of
// the target choose a builder, which describes the new rows; the frame adds
// them as one undo step.

namespace {

const QString kItemListMime = QStringLiteral("application/x-qabstractitemmodeldatalist");

struct DropKind {
    const char* kind;
    QStringList targets;       // class words (column 1) of the items that take it
    const char* severalText;   // the macro's word for several items
    bool namedByKind;          // the macro's word for one item is the kind, not its name
    void (*build)(DropRules::Drop&);
    bool followsAddresses;     // the Network's highest station address follows the new items
};

const QList<DropKind>& dropKinds()
{
    static const QList<DropKind> kinds{
        {"Network", {"Class"}, "Network", false, DropRules::network, false},
        {"Segment", {"Network"}, "Segments", false, DropRules::segment, false},
        {"Station", {"Segment"}, "Stations", false, DropRules::station, true},
        {"Arbiter", {"Station"}, "Arbiter", false, DropRules::arbiter, false},
        {"Scan Table", {"Arbiter"}, "Scan Tables", false, DropRules::scanTable, false},
        {"Instruction", {"Scan Table"}, "Instructions", true, DropRules::instruction, false},
        {"Variable", {"Station"}, "Variables", false, DropRules::outputVariable, false},
        {"Aperiodic List", {"Output Variable"}, "Aperiodic Lists", false, DropRules::aperiodicList, false},
        {"Variable", {"Aperiodic List"}, "Reference Variables", false, DropRules::referenceVariable, false},
        {"Message", {"Output Variable", "Input Variable"}, "Output Messages", false, DropRules::outputMessage, false},
        {"Data Rendering", {"Output Variable", "Output Message"}, "Data Renderings", false, DropRules::dataRendering,
         false},
        {"Mnemonic", {"Data Rendering"}, "Mnemonics", false, DropRules::mnemonic, false}};
    return kinds;
}

QString refusalText(const QString& kind)
{
    static const QMap<QString, QString> texts{
        {"Network", "<strong>Network</strong> is only droppable on <strong>Root</strong>."},
        {"Segment", "<strong>Segment</strong> is only droppable on <strong>Network</strong> item."},
        {"Station", "<strong>Station</strong> is only droppable on <strong>Segment</strong> item."},
        {"Arbiter", "<strong>Arbiter</strong> is only droppable on <strong>Station</strong> item."},
        {"Scan Table", "<strong>Scan Table</strong> is only droppable on <strong>Arbiter</strong> item."},
        {"Instruction", "<strong>Instruction</strong> is only droppable on <strong>Scan Table</strong> item."},
        {"Variable", "<strong>Variable</strong> is only droppable on <strong>Station</strong> and "
                     "<strong>Aperiodic List</strong> items."},
        {"Aperiodic List", "<strong>Aperiodic List</strong> is only droppable on <strong>Output Variable</strong> "
                           "item."},
        {"Message", "<strong>Message</strong> is only droppable on <strong>Output Variable</strong> and "
                    "<strong>Input Variable</strong> items."},
        {"Data Rendering", "<strong>Data Rendering</strong> is only droppable on <strong>Output Variable</strong> "
                           "and <strong>Output Message</strong> items."},
        {"Mnemonic", "<strong>Mnemonic</strong> is only droppable on <strong>Data Rendering</strong> item."}};
    return texts.value(kind);
}

// Qt's item-model drag format: records of row, column and a map of roles to
// values. The kind is the display text of the last record.
QString kindOf(const QMimeData* data)
{
    QByteArray encoded = data->data(kItemListMime);
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    QMap<int, QVariant> roles;
    while (!stream.atEnd()) {
        int row = 0;
        int column = 0;
        QMap<int, QVariant> record;
        stream >> row >> column >> record;
        if (stream.status() != QDataStream::Ok)
            break;
        roles = record;
    }
    return roles.value(Qt::DisplayRole).toString();
}

// The highest station address of the design, written to the Network by its
// edit rule (which also times the arbiters again) inside the drop's undo
// step, so that one undo takes it back with the new stations. A maximum that
// stands is not written: the step records nothing for it.
void followHighestAddress(MainDTModel& model)
{
    const QModelIndex maximum = model.index(0, 5);
    if (!maximum.isValid())
        return;
    const uint highest = model.getMaxStationAddress();
    bool read = false;
    if (maximum.data().toString().toUInt(&read) == highest && read)
        return;
    model.setData(maximum, int(highest), Qt::EditRole);
}

QString nameOf(const MainDTModel::RowValues& row)
{
    for (const auto& cell : row) {
        if (cell.first == 0)
            return cell.second.toString();
    }
    return QString();
}

}  // namespace

bool MainDTModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                               const QModelIndex& parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(kItemListMime) || column > 0)
        return false;
    const QString kind = kindOf(data);

    const bool advanced = m_host && m_host->isCtrlPressed();
    int requested = 1;
    float step = 0.0f;
    if (advanced && kind != QLatin1String("Network")) {
        bool accepted = false;
        requested = QInputDialog::getInt(m_host->dialogParent(), tr("Advanced Insertion Menu"),
                                         tr("Number of items to insert:"), 2, 1, 65535, 1, &accepted);
        if (!accepted)
            return false;
        step = 100.0f / float(requested);
        emit generateProgress(0);
        QThread::msleep(25);
        QCoreApplication::processEvents();
    }

    // A row dropped on stands for its row, whatever column it was dropped on.
    const QModelIndex target = parent.isValid() ? parent.sibling(parent.row(), 0) : QModelIndex();
    TreeItem* targetItem = getItem(target);
    // A named row is the one the new items go in front of, as a view's drop
    // indicator and "Insert Instruction" mean it; one past the last child
    // (or beyond) appends.
    const int position = row < 0 ? targetItem->childCount() : std::min(row, targetItem->childCount());
    const QString targetClass = targetItem->data(1).toString();

    const DropKind* rule = nullptr;
    for (const DropKind& candidate : dropKinds()) {
        if (kind == QLatin1String(candidate.kind) && candidate.targets.contains(targetClass)) {
            rule = &candidate;
            break;
        }
    }
    DropRules::Drop drop{*this, target, targetItem, row >= 0, requested, {}};
    if (rule) {
        rule->build(drop);
    } else if (targetClass == QLatin1String("Class")) {
        emit statusBarMessage(1, QStringLiteral("Unable to drop <strong>") + kind
                                     + QStringLiteral("</strong> on the Root. Only <strong>Network</strong> item "
                                                      "is allowed."));
    } else {
        emit statusBarMessage(1, refusalText(kind));
    }

    if (drop.rows.isEmpty()) {
        if (advanced)
            emit generateProgress(100);
        return false;
    }
    const QString text = drop.built() > 1      ? QLatin1String(rule->severalText)
                         : rule->namedByKind ? QLatin1String(rule->kind)
                                             : nameOf(drop.rows.first());
    m_undoStack->beginMacro(QStringLiteral("Add - ") + text);
    insertNewRows(target, position, drop.rows);
    if (rule->build == DropRules::outputMessage)
        addInputMessages(index(position, 0, target));
    if (rule->followsAddresses)
        followHighestAddress(*this);
    m_undoStack->endMacro();

    if (advanced) {
        emit generateProgress(int(std::lround(step)));
        QCoreApplication::processEvents();
    }
    emit indexFocused(index(position, 0, target));
    if (advanced)
        emit generateProgress(100);
    return true;
}

void MainDTModel::insertNewRows(const QModelIndex& parent, int position, const QList<RowValues>& rows)
{
    if (rows.isEmpty())
        return;
    insertRows(position, rows.size(), parent);
    m_undoStack->push(new MainDTInitCommand(parent, position, rows.size(), rows, this));
}
