// Context menus, the export type menu, the timers and spinners, and the
// value types that cross threads in queued signals.
#include "FS.h"

#include "dialogprovider.h"
#include "mainatmodel.h"
#include "maindtmodel.h"
#include "mnemoatmodel.h"
#include "tablewidgetwithpaste.h"
#include "transactionatmodel.h"
#include "ui_FS.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QMovie>
#include <QSplitter>
#include <QTimer>

namespace {

const char* const kCopyIcon = ":/images/images/icon_copy_48x48.png";
const char* const kPasteIcon = ":/images/images/icon_paste_48x48.png";

// The panels of the design page that the page's menu shows and hides.
struct DesignPanel {
    const char* text;
    const char* widget;
};
const DesignPanel kDesignPanels[] = {
    {"Item Box", "itemBoxPanelWidget"},
    {"Overview Panel", "overviewPanelWidget"},
    {"Item Editor/Controller", "itemEditorPanelWidget"},
};

struct ExportType {
    const char* text;
    int data;
};
const ExportType kExportTypes[] = {
    {"Comma-separated values (*.csv)", 1},
    {"JavaScript Object Notation (*.json)", 2},
    {"Tabulation-separated values (*.tsv)", 3},
};

constexpr int kStatisticsMs = 500;
constexpr int kNetworkRatioMs = 1000;

// The point arrives in the source widget's coordinates; mapToGlobal turns it into the screen
// position popup needs, so each caller must pass the widget that emitted the context-menu request.
void showAt(QMenu* menu, QWidget* source, const QPoint& point)
{
    menu->popup(source->mapToGlobal(point));
}

} // namespace

// Builds one checkable action per column from first to last, clipped to the size of names, each
// checked while its column is shown and holding its column number as data for
// showColumnFromAction; for example, first 67 and last 106 with only 80 names gives 13 actions,
// for columns 67 to 79.
QMenu* FS::buildColumnMenu(QWidget* header, const QVector<QVariant>& names, int first, int last,
                           const std::function<bool(int)>& hidden)
{
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(header);
    for (int column = first; column <= last && column < names.size(); ++column) {
        QAction* action = menu->addAction(names.at(column).toString());
        action->setCheckable(true);
        action->setChecked(!hidden(column));
        action->setData(column);
    }
    return menu;
}

void FS::buildHeaderMenus()
{
    // treeHidden makes, for one tree view, the predicate the menu builder asks about each column;
    // the trace table is a table view with a horizontal header, so it gets its own lambda below.
    const auto treeHidden = [](QTreeView* view) { return [view](int column) { return view->isColumnHidden(column); }; };
    headerCTMenu = buildColumnMenu(ui->mainCTView->header(), MainDTModel::getColumnPropertyData(), 67, 106,
                                   treeHidden(ui->mainCTView));
    headerTransactionATMenu = buildColumnMenu(ui->transactionATView->header(),
                                              TransactionATModel::getColumnPropertyData(), 0, 14,
                                              treeHidden(ui->transactionATView));
    headerMnemosATMenu = buildColumnMenu(ui->mnemosATView->header(), MnemoATModel::getColumnPropertyData(), 0, 11,
                                         treeHidden(ui->mnemosATView));
    const QVector<QVariant> traceNames = MainATModel::getColumnPropertyData();
    // Every trace column is offered, from 0 to the last name, whereas the main tree offers only
    // columns 67 to 106 of the design columns.
    headerATMenu = buildColumnMenu(ui->mainATView->horizontalHeader(), traceNames, 0, traceNames.size() - 1,
                                   [this](int column) { return ui->mainATView->isColumnHidden(column); });
}

void FS::buildGridAndPanelMenus()
{
    ui->hexaVarTableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    varHexTabMenu = new QMenu(ui->hexaVarTableWidget);
    ui->hexaMsgTableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    msgHexTabMenu = new QMenu(ui->hexaMsgTableWidget);
    // These two actions exist only until the first right-click on the grid, since showHexGridMenu
    // clears and refills the menu each time.
    msgHexTabMenu->addAction(QIcon(QString::fromLatin1(kCopyIcon)), tr("Copy"));
    msgHexTabMenu->addAction(QIcon(QString::fromLatin1(kPasteIcon)), tr("Paste"));
    // A refused paste changes nothing; the user is told which cell refused it.
    for (TableWidgetWithPaste* grid : {ui->hexaVarTableWidget, ui->hexaMsgTableWidget})
        connect(grid, &TableWidgetWithPaste::pasteRefused, this, [this](int row, int column, const QString& text) {
            dialogProvider->warning(this, QStringLiteral("Paste"),
                                    tr("Nothing was pasted: \"%1\" is no byte value (row %2, column %3).")
                                        .arg(text)
                                        .arg(row + 1)
                                        .arg(column + 1));
        });

    // Each panel's action starts checked when its widget exists and is shown; a widget findChild
    // cannot find leaves its action unchecked, and the check state is later read as the wanted
    // visibility.
    ui->designTreePage->setContextMenuPolicy(Qt::CustomContextMenu);
    networkProjectDesignMenu = new QMenu(ui->designTreePage);
    for (const DesignPanel& panel : kDesignPanels) {
        QAction* action = networkProjectDesignMenu->addAction(QString::fromLatin1(panel.text));
        action->setCheckable(true);
        auto* widget = findChild<QWidget*>(QString::fromLatin1(panel.widget));
        action->setChecked(widget && !widget->isHidden());
    }
}

void FS::buildTimersAndMovies()
{
    // The window owns what the original layout left without a parent.
    statisticsTimer = new QTimer(this);
    statisticsTimer->setInterval(kStatisticsMs);
    statisticsTimer->start();
    // The tick counters restart from zero along with the statistics timer, which runs from here
    // on.
    traceFlushTick = presenceTick = glitchTick = 0;
    networkRatioTimer = new QTimer(this);
    // The network ratio timer gets its period here but is not started.
    networkRatioTimer->setInterval(kNetworkRatioMs);

    spinnerSmallMovie = new QMovie(QStringLiteral(":/images/images/spinner1.gif"), QByteArray(), this);
    spinnerSmallMovie->setScaledSize(QSize(22, 22));
    spinnerSmallMovie->start();
    spinnerLargeMovie = new QMovie(QStringLiteral(":/images/images/spinner3.gif"), QByteArray(), this);
    spinnerLargeMovie->setScaledSize(QSize(27, 27));
    spinnerLargeMovie->start();
}

void FS::buildExportTypeMenu()
{
    auto* menu = new QMenu(this);
    // The group belongs to the menu and is exclusive, so checking a type unchecks the previous
    // one; the export reads the checked action's data as the file type.
    mnemosExportTypeGroup = new QActionGroup(menu);
    mnemosExportTypeGroup->setExclusive(true);
    for (const ExportType& type : kExportTypes) {
        QAction* action = mnemosExportTypeGroup->addAction(QString::fromLatin1(type.text));
        action->setData(type.data);
        action->setCheckable(true);
    }
    // The first type is checked so that an action is checked from the start; first() relies on
    // kExportTypes being non-empty.
    mnemosExportTypeGroup->actions().first()->setChecked(true);
    menu->addActions(mnemosExportTypeGroup->actions());
    ui->mnemosGraphsFileTypeButton->setMenu(menu);
}

void FS::registerQueuedTypes()
{
    // Values carried by queued connections are copied through the meta-type system, so these types
    // must be registered under the names used in the signal signatures before such a signal is
    // emitted.
    qRegisterMetaType<QVector<int>>("QVector<int>");
    qRegisterMetaType<QList<quint16>>("QList<quint16>");
    qRegisterMetaType<QList<quint8>>("QList<quint8>");
    qRegisterMetaType<LED_RGB_COLOR>("LED_RGB_COLOR");
    qRegisterMetaType<QList<FIP_ARBITERCONF>>("QList<FIP_ARBITERCONF>");
}

// --- Header menus

void FS::showColumnFromAction(QAction* action, const std::function<void(int, bool)>& setHidden)
{
    if (!action)
        return;
    // The check state is the wanted visibility, so hidden is its negation; the column is the
    // number buildColumnMenu stored as data, and a null action does nothing.
    setHidden(static_cast<int>(action->data().toUInt()), !action->isChecked());
}

void FS::onCustomContextHeaderCTMenu(const QPoint& point)
{
    // Each header handler pops its prebuilt menu over the header that received the request.
    showAt(headerCTMenu, ui->mainCTView->header(), point);
}

void FS::onCustomContextHeaderTransactionATMenu(const QPoint& point)
{
    showAt(headerTransactionATMenu, ui->transactionATView->header(), point);
}

void FS::onCustomContextHeaderMnemosATMenu(const QPoint& point)
{
    showAt(headerMnemosATMenu, ui->mnemosATView->header(), point);
}

void FS::onCustomContextHeaderATMenu(const QPoint& point)
{
    showAt(headerATMenu, ui->mainATView->horizontalHeader(), point);
}

void FS::onHeaderCTMenuTriggered(QAction* action)
{
    // Each trigger handler passes showColumnFromAction the view whose column the action toggles.
    showColumnFromAction(action, [this](int c, bool h) { ui->mainCTView->setColumnHidden(c, h); });
}

void FS::onHeaderTransactionATMenuTriggered(QAction* action)
{
    showColumnFromAction(action, [this](int c, bool h) { ui->transactionATView->setColumnHidden(c, h); });
}

void FS::onHeaderMnemosATMenuTriggered(QAction* action)
{
    showColumnFromAction(action, [this](int c, bool h) { ui->mnemosATView->setColumnHidden(c, h); });
}

void FS::onHeaderATMenuTriggered(QAction* action)
{
    showColumnFromAction(action, [this](int c, bool h) { ui->mainATView->setColumnHidden(c, h); });
}

// --- Byte grid menus

void FS::showHexGridMenu(QTableWidget* grid, QMenu* menu, const QPoint& point)
{
    QTableWidgetItem* item = grid->itemAt(point);
    // Only an enabled, selectable cell opens the menu; a click on empty space or a disabled cell
    // shows nothing.
    if (!item || !(item->flags() & Qt::ItemIsEnabled) || !(item->flags() & Qt::ItemIsSelectable))
        return;
    // The menu owns the actions it made: clear() deletes them, where
    // removing them would keep two more for every click.
    menu->clear();
    menu->addAction(QIcon(QString::fromLatin1(kCopyIcon)), tr("Copy"));
    // Paste is offered only for an editable cell, so a read-only cell gets Copy alone.
    if (item->flags() & Qt::ItemIsEditable)
        menu->addAction(QIcon(QString::fromLatin1(kPasteIcon)), tr("Paste"));
    // The point is in viewport coordinates, the same ones itemAt used above.
    showAt(menu, grid->viewport(), point);
}

void FS::onCustomContextVarHexTabMenu(const QPoint& point)
{
    showHexGridMenu(ui->hexaVarTableWidget, varHexTabMenu, point);
}

void FS::onCustomContextMsgHexTabMenu(const QPoint& point)
{
    showHexGridMenu(ui->hexaMsgTableWidget, msgHexTabMenu, point);
}

namespace {
void copyOrPaste(TableWidgetWithPaste* grid, QAction* action)
{
    if (!action)
        return;
    // Actions are told apart by their translated labels, so these texts must match those given in
    // showHexGridMenu and buildGridAndPanelMenus.
    if (action->text() == FS::tr("Copy"))
        grid->copy();
    else if (action->text() == FS::tr("Paste"))
        grid->paste();
}
} // namespace

void FS::onVarHexTabMenuTriggered(QAction* action)
{
    copyOrPaste(ui->hexaVarTableWidget, action);
}

void FS::onMsgHexTabMenuTriggered(QAction* action)
{
    copyOrPaste(ui->hexaMsgTableWidget, action);
}

// --- Panels of the design page

void FS::onCustomContextNetworkProjectPage(const QPoint& point)
{
    showAt(networkProjectDesignMenu, ui->designTreePage, point);
}

void FS::onNetworkProjectDesignMenuTriggered(QAction* action)
{
    if (!action)
        return;
    for (const DesignPanel& panel : kDesignPanels) {
        // The triggered action is matched to its panel by label text; an action matching no panel
        // changes no widget, yet the collapse below still runs.
        if (action->text() != QLatin1String(panel.text))
            continue;
        QStringList names{QString::fromLatin1(panel.widget)};
        // The item editor action also governs the controller panel and the right stacked widget,
        // so all three are shown or hidden together.
        if (names.first() == QLatin1String("itemEditorPanelWidget"))
            names << QStringLiteral("itemControllerPanelWidget") << QStringLiteral("projectRightStackedWidget");
        for (const QString& name : names)
            if (auto* widget = findChild<QWidget*>(name))
                widget->setVisible(action->isChecked());
    }
    // Runs after every trigger with a non-null action, once the widgets' visibility has been set.
    collapseHiddenDesignPanes();
}
