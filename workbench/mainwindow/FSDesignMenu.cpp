// The context menu of the design tree: the insertions the clicked item
// accepts, handed to the design model's drop as the items box would drag
// them, subtree expansion and removal.
#include "FS.h"

#include "designtreeexpansion.h"
#include "maindtmodel.h"
#include "ui_FS.h"

#include <QDataStream>
#include <QMenu>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <memory>

namespace {

constexpr int kClassColumn = 2;
const char* const kPluralSuffix = "(s)";
const QString kImages = QStringLiteral(":/images/images/");

// One insertion of the menu: its text, its icon, and the items box kind it
// drops (the kind's row in the items box and its name).
struct Insertion {
    const char* text;
    const char* icon;
    int kindCode;
    const char* kindName;
};

const Insertion kInsertions[] = {
    {"Add Segment", "icon_segment_48x48.png", 1, QT_TRANSLATE_NOOP("FS", "Segment")},
    {"Add Station", "icon_station_48x48.png", 2, QT_TRANSLATE_NOOP("FS", "Station")},
    {"Add Arbiter", "icon_arbiter_48x48.png", 3, QT_TRANSLATE_NOOP("FS", "Arbiter")},
    {"Add Variable", "icon_variable_out_48x48.png", 6, QT_TRANSLATE_NOOP("FS", "Variable")},
    {"Add Scan Table", "icon_scan_table_48x48.png", 4, QT_TRANSLATE_NOOP("FS", "Scan Table")},
    {"Add Instruction", "icon_instruction_48x48.png", 5, QT_TRANSLATE_NOOP("FS", "Instruction")},
    {"Insert Instruction", "icon_instruction_48x48.png", 5, QT_TRANSLATE_NOOP("FS", "Instruction")},
    {"Add Aperiodic List", "icon_aperiodic_list_48x48.png", 7, QT_TRANSLATE_NOOP("FS", "Aperiodic List")},
    {"Add Data Rendering", "icon_data_rendering_48x48.png", 9, QT_TRANSLATE_NOOP("FS", "Data Rendering")},
    {"Add Message", "icon_message_out_48x48.png", 8, QT_TRANSLATE_NOOP("FS", "Message")},
    // The design turns a variable dropped on an aperiodic list into a reference.
    {"Add Reference Variable", "icon_variable_ref_48x48.png", 6, QT_TRANSLATE_NOOP("FS", "Variable")},
    {"Add Mnemonic", "icon_mnemo_48x48.png", 10, QT_TRANSLATE_NOOP("FS", "Mnemonic")},
};

// The insertions each class of clicked item offers, in menu order.
QList<QLatin1String> insertionsOf(quint8 itemClass)
{
    using L = QLatin1String;
    switch (itemClass) {
    case MainDTModel::Network: return {L("Add Segment")};
    case MainDTModel::Segment: return {L("Add Station")};
    case MainDTModel::Station: return {L("Add Arbiter"), L("Add Variable")};
    case MainDTModel::BusArbiter: return {L("Add Scan Table")};
    case MainDTModel::ScanTable: return {L("Add Instruction")};
    case MainDTModel::Instruction: return {L("Insert Instruction")};
    case MainDTModel::OutputVariable: return {L("Add Aperiodic List"), L("Add Data Rendering"), L("Add Message")};
    case MainDTModel::InputVariable: return {L("Add Message")};
    case MainDTModel::OutputMessage: return {L("Add Data Rendering")};
    case MainDTModel::AperiodicList: return {L("Add Reference Variable")};
    case MainDTModel::DataRendering: return {L("Add Mnemonic")};
    default: return {};
    }
}

const Insertion* insertionNamed(const QString& text)
{
    for (const Insertion& insertion : kInsertions)
        if (text == QLatin1String(insertion.text))
            return &insertion;
    return nullptr;
}

// The items box's drag record of one kind.
std::unique_ptr<QMimeData> dragOf(const Insertion& insertion)
{
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    stream << qint32(insertion.kindCode) << qint32(0)
           << QMap<int, QVariant>{{Qt::DisplayRole, FS::tr(insertion.kindName)}};
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), encoded);
    return data;
}

}  // namespace

void FS::onCustomContextDTMenu(const QPoint& point)
{
    const QModelIndex clicked = ui->mainDTView->indexAt(point);
    if (!clicked.isValid())
        return;
    dtContextMenu->clear();
    const QList<QLatin1String> insertions =
        insertionsOf(quint8(clicked.sibling(clicked.row(), kClassColumn).data().toUInt()));
    for (const QLatin1String& text : insertions)
        dtContextMenu->addAction(QIcon(kImages + QLatin1String(insertionNamed(text)->icon)), text);
    for (const QLatin1String& text : insertions)
        if (text != QLatin1String("Add Arbiter"))
            dtContextMenu->addAction(text + QLatin1String(kPluralSuffix));
    dtContextMenu->addSeparator();
    if (mainDTProxyModel->rowCount(clicked.sibling(clicked.row(), 0)) > 0) {
        dtContextMenu->addSeparator();
        dtContextMenu->addAction(QIcon(kImages + QStringLiteral("icon_expand_48x48.png")), QStringLiteral("Expand All"));
        dtContextMenu->addAction(QIcon(kImages + QStringLiteral("icon_collapse_48x48.png")),
                                 QStringLiteral("Collapse All"));
    }
    dtContextMenu->addSeparator();
    dtContextMenu->addAction(QIcon(kImages + QStringLiteral("icon_remove_48x48.png")), QStringLiteral("Remove"));
    dtContextMenu->popup(ui->mainDTView->viewport()->mapToGlobal(point));
}

void FS::onContextDTMenuTriggered(QAction* action)
{
    if (!action || refusedWhileLoading())
        return;
    QModelIndex target = designIndexOfView(ui->mainDTView->currentIndex());
    target = target.sibling(target.row(), 0);
    const QString text = action->text();
    const bool plural = text.endsWith(QLatin1String(kPluralSuffix));
    const Insertion* insertion = insertionNamed(plural ? text.left(text.size() - 3) : text);
    if (insertion) {
        int row = -1;
        if (text.startsWith(QLatin1String("Insert Instruction"))) {
            row = target.row();
            target = target.parent();
        }
        // The drop asks for a count while the Control flag is set.
        if (plural)
            ctrlPressed = true;
        mainDTModel->dropMimeData(dragOf(*insertion).get(), Qt::CopyAction, row, -1, target);
        // The count dialog normally clears the flag by deactivating the
        // window; where it does not, later drops must not ask for counts.
        if (plural)
            ctrlPressed = false;
    }
    if (text == QLatin1String("Expand All"))
        expandChildren(target, ui->mainDTView);
    else if (text == QLatin1String("Collapse All"))
        collapseChildren(target, ui->mainDTView);
    else if (text == QLatin1String("Remove"))
        removeFipItem();
}

namespace {

// Descendants first, then the item itself, as the menu's entries promise.
// An item without children has nothing to show expanded: the view would keep
// it as one more persistent index to follow at every change of the design.
void setSubtreeExpanded(const MainDTModel& model, const QSortFilterProxyModel& proxy, const QModelIndex& index,
                        QTreeView* view, bool expanded)
{
    if (!index.isValid())
        return;
    const int rows = model.rowCount(index);
    for (int row = 0; row < rows; ++row)
        setSubtreeExpanded(model, proxy, model.index(row, 0, index), view, expanded);
    if (view && (rows > 0 || !expanded))
        view->setExpanded(proxy.mapFromSource(index), expanded);
}

}  // namespace

void FS::expandChildren(const QModelIndex& index, QTreeView* view)
{
    setSubtreeExpanded(*mainDTModel, *mainDTProxyModel, index, view, true);
}

void FS::collapseChildren(const QModelIndex& index, QTreeView* view)
{
    setSubtreeExpanded(*mainDTModel, *mainDTProxyModel, index, view, false);
}

void FS::removeFipItem()
{
    QModelIndex index = ui->mainDTView->currentIndex();
    if (!index.isValid())
        return;
    index = index.sibling(index.row(), 0);
    if (index.sibling(index.row(), kClassColumn).data().toUInt() == MainDTModel::InputMessage) {
        updateStatusBar(2, tr("<strong>Input Message</strong> can not be manually removed."));
        return;
    }
    onMainDTViewDataChanged(index, index);
    runDesignChange(
        [&] {
            mainDTProxyModel->removeRow(index.row(), index.parent());
            onMainDTViewDataChanged(QModelIndex(), QModelIndex());
        },
        DesignTreeExpansionHold::rowsOf(*mainDTModel, mainDTProxyModel->mapToSource(index)));
}
