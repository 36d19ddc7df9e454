// The models, proxies and delegates of the window's views, the byte grids,
// the presence grid and the fixed lists of the item controller.
#include "FS.h"

#include "basictreedelegate.h"
#include "columnfit.h"
#include "hexatabdelegate.h"
#include "mainatdelegate.h"
#include "livetraceplace.h"
#include "mainatmodel.h"
#include "mainctmodel.h"
#include "maindtdelegate.h"
#include "maindtmodel.h"
#include "mnemoatmodel.h"
#include "mnemoctdelegate.h"
#include "mnemoctmodel.h"
#include "settingsdtdelegate.h"
#include "settingsdtmodel.h"
#include "tovrenfile.h"
#include "transactionatdelegate.h"
#include "transactionatmodel.h"
#include "ui_FS.h"

#include <QHeaderView>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include "tablewidgetwithpaste.h"

namespace {

// Every picture and icon file name in this file is appended to this resource prefix.
const QString kImages = QStringLiteral(":/images/images/");

// The design column of the device binding, the last column of the design.
constexpr int kBindingColumn = 107;
// The control tree shows columns kFirstLiveColumn to kLastLiveColumn next to column 0, and the
// design tree hides the same range. With 108 columns, the design tree shows 0, 1 and 107, and the
// control tree shows 0 and 67 to 106.
constexpr int kLastLiveColumn = 106;
constexpr int kFirstLiveColumn = 67;

// A click on any cell selects its whole row, and at most one row is selected at a time.
void rowSelection(QAbstractItemView* view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
}

// With dynamic sorting off, the proxy sorts only when the view asks, for instance on a header
// click. Rows whose data changes stay where they are instead of jumping to their new sorted place.
QSortFilterProxyModel* sortProxy(QAbstractItemModel* source, QObject* parent)
{
    auto* proxy = new QSortFilterProxyModel(parent);
    proxy->setSourceModel(source);
    proxy->setDynamicSortFilter(false);
    return proxy;
}

// text is the untranslated source string, passed through tr() when the row is built. icon is a
// file name under kImages.
struct ItemsBoxRow {
    const char* text;
    const char* icon;
};

// The kinds of design item the items box offers; the design model knows a
// dropped item by these texts.
const ItemsBoxRow kItemsBoxRows[] = {
    {QT_TRANSLATE_NOOP("FS", "Network"), "icon_network_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Segment"), "icon_segment_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Station"), "icon_station_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Arbiter"), "icon_arbiter_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Scan Table"), "icon_scan_table_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Instruction"), "icon_instruction_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Variable"), "icon_variable_out_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Aperiodic List"), "icon_aperiodic_list_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Message"), "icon_message_out_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Data Rendering"), "icon_data_rendering_48x48.png"},
    {QT_TRANSLATE_NOOP("FS", "Mnemonic"), "icon_mnemo_48x48.png"},
};

// onSendMediumCmdClicked maps a combo index to kMediumCommandWords by position. These six texts
// and those six words must keep the same order and count.
const char* const kMediumCommands[] = {
    "Clear Channels Errors",   "Reset Channel 1",         "Reset Channel 2",
    "Activate Channel 1 Only", "Activate Channel 2 Only", "Activate Channels 1 And 2",
};

// The index is a 3-bit colour code: bit 2 is red, bit 1 green and bit 0 blue, as the swatches in
// fillControllerCombos show. For example, 3 is green and blue, " Cyan", and 5 is red and blue, "
// Magenta". The leading space is part of the text shown and stored.
const char* const kLedColourNames[] = {" Black", " Blue", " Green", " Cyan", " Red", " Magenta", " Yellow", " White"};

// The 52x52 resource files are scaled to fit 17x17 with their aspect ratio kept.
QPixmap presencePicture(const QString& file)
{
    return QPixmap(kImages + file).scaled(17, 17, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Only the cells the grid has at call time get a centred "00" item; rows or columns added later
// get none. The delegate belongs to owner.
void fillHexGrid(TableWidgetWithPaste* grid, QObject* owner)
{
    grid->setItemDelegate(new HexaTabDelegate(owner));
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            auto* item = new QTableWidgetItem(QStringLiteral("00"));
            grid->setItem(row, column, item);
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        }
    }
    grid->horizontalHeader()->setVisible(true);
    grid->verticalHeader()->setVisible(true);
}

} // namespace

// The delegates without a Qt parent in the original layout get the window as
// owner: they live exactly as long as the window either way.
void FS::buildItemsBox()
{
    // Rows follow the order of kItemsBoxRows, and the model belongs to the window.
    auto* model = new QStandardItemModel(this);
    for (const ItemsBoxRow& row : kItemsBoxRows) {
        QIcon icon;
        // An empty QSize registers the file at its own size.
        icon.addFile(kImages + QLatin1String(row.icon), QSize(), QIcon::Normal, QIcon::Off);
        auto* item = new QStandardItem(icon, tr(row.text));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // There is no edit flag and no drop flag, so rows can be dragged out but neither renamed
        // nor dropped onto.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        model->appendRow(item);
    }
    ui->itemsDLView->setModel(model);
    ui->itemsDLView->setDragEnabled(true);
    // The box is a drag source only: its viewport refuses drops, so nothing can land back in it.
    ui->itemsDLView->viewport()->setAcceptDrops(false);
    ui->itemsDLView->setDropIndicatorShown(false);
    ui->itemsDLView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    ui->itemsDLView->setItemDelegate(new BasicTreeDelegate(this));
    ui->itemsDLView->setIconSize(QSize(16, 16));
}

void FS::buildDesignViews()
{
    QTreeView* view = ui->mainDTView;
    rowSelection(view);
    view->setDragEnabled(true);
    // DropOnly lets the tree take drops, such as rows of the items box, without starting drags of
    // its own.
    view->setDragDropMode(QAbstractItemView::DropOnly);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->header()->setSectionResizeMode(QHeaderView::Interactive);
    view->header()->setContextMenuPolicy(Qt::PreventContextMenu);
    view->setItemDelegate(new MainDTDelegate(this, this));
    // The design model must exist before TovrenFile, which is given it, and before the proxy that
    // wraps it. The view sees proxy indexes, which must be mapped back to the model.
    mainDTModel = new MainDTModel(this, this);
    tovrenFile = new TovrenFile(mainDTModel, this);
    mainDTProxyModel = sortProxy(mainDTModel, this);
    view->setModel(mainDTProxyModel);
    view->setSortingEnabled(true);
    // Columns 2 to kLastLiveColumn are hidden. Columns 0 and 1, and any column from kBindingColumn
    // on, stay visible.
    for (int column = 2; column < mainDTModel->columnCount(); ++column)
        if (column <= kLastLiveColumn)
            view->hideColumn(column);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->dropAreaWidget->setAcceptDrops(true);

    QTreeView* control = ui->mainCTView;
    rowSelection(control);
    control->header()->setSectionResizeMode(QHeaderView::Interactive);
    control->setItemDelegate(new BasicTreeDelegate(this));
    mainCTModel = new MainCTModel(this);
    mainCTModel->setLabelsVisible(false);
    // The control model takes the design model as its source, so both trees show the same rows and
    // the same edits.
    mainCTModel->setSourceModel(mainDTModel);
    control->setModel(mainCTModel);
    // Columns 0 to 66 are hidden and column 0 is shown again. With the binding column hidden too,
    // the control tree shows column 0 and the live columns.
    for (int column = 0; column < kFirstLiveColumn; ++column)
        control->hideColumn(column);
    control->showColumn(0);
    control->hideColumn(kBindingColumn);
    // The live columns (a bus arbiter's status, a variable's data) grow to
    // the texts the boards report.
    followColumnTexts(control, control->header());
}

void FS::buildControllerViews()
{
    // Builds one mnemonic table. Each call makes its own model and delegate and hides column 8.
    const auto mnemonicTable = [this](QTreeView* view) {
        auto* model = new MnemoCTModel(this, this);
        rowSelection(view);
        view->header()->setSectionResizeMode(QHeaderView::Interactive);
        view->header()->setCascadingSectionResizes(true);
        view->setItemDelegate(new MnemoCTDelegate(this));
        view->setModel(model);
        view->setSortingEnabled(true);
        view->hideColumn(8);
        // The model starts without columns, and a header forgets a hidden
        // section it does not have yet: hide it again once it exists.
        connect(model, &QAbstractItemModel::columnsInserted, view, [view] { view->hideColumn(8); });
        // Values read from the board grow their column as they come.
        followColumnTexts(view, view->header());
        return model;
    };
    // Variables and messages get separate models. onDataRenderingChanged picks the one to filter
    // by the name of its sender.
    varMnemoCTModel = mnemonicTable(ui->varMnemoCTView);
    msgMnemoCTModel = mnemonicTable(ui->msgMnemoCTView);
    projectModified = false;

    settingsDTModel = new SettingsDTModel(42, 2, this, this);
    settingsDTDelegate = new SettingsDTDelegate(this, this);
    QTreeView* editor = ui->settingsDTView;
    rowSelection(editor);
    editor->setModel(settingsDTModel);
    editor->header()->setSectionResizeMode(QHeaderView::Interactive);
    editor->header()->setContextMenuPolicy(Qt::PreventContextMenu);
    editor->setItemDelegate(settingsDTDelegate);
    // Every top-level row is hidden, so the editor starts showing no row. Rows present now were
    // expanded first and stay expanded once unhidden.
    editor->expandAll();
    for (int row = 0; row < settingsDTModel->rowCount(); ++row)
        editor->setRowHidden(row, editor->rootIndex(), true);
}

void FS::buildAnalysisViews()
{
    // The main analysis table gets no sort proxy; mainATSortingEnabled sets its model and turns
    // sorting on.
    rowSelection(ui->mainATView);
    ui->mainATView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui->mainATView->setItemDelegate(new MainATDelegate(this, this));
    mainATModel = new MainATModel(this);
    new LiveTracePlace(ui->mainATView, mainATModel);
    mainATSortingEnabled(true);
    ui->macrocycleATWidget->setColumnCount(1);

    rowSelection(ui->transactionATView);
    ui->transactionATView->header()->setSectionResizeMode(QHeaderView::Interactive);
    ui->transactionATView->setItemDelegate(new TransactionATDelegate(this));
    transactionATModel = new TransactionATModel(this);
    // Like the design tree, the transaction and mnemonic tables sort through a non-dynamic proxy.
    transactionATProxyModel = sortProxy(transactionATModel, this);
    ui->transactionATView->setModel(transactionATProxyModel);
    ui->transactionATView->setSortingEnabled(true);

    ui->mnemosStatsDetailsLabel->setVisible(true);
    ui->mnemosATView->setVisible(true);
    rowSelection(ui->mnemosATView);
    ui->mnemosATView->header()->setSectionResizeMode(QHeaderView::Interactive);
    mnemoATModel = new MnemoATModel(this);
    mnemoATProxyModel = sortProxy(mnemoATModel, this);
    ui->mnemosATView->setModel(mnemoATProxyModel);
    ui->mnemosATView->setSortingEnabled(true);
    // Times of long captures, long Mnemonic names and 64-bit values are
    // wider than the column headers the tables start with.
    followColumnTexts(ui->mainATView, ui->mainATView->horizontalHeader());
    followColumnTexts(ui->mnemosATView, ui->mnemosATView->header());

    // The menu has the design tree as its parent and is deleted with it.
    dtContextMenu = new QMenu(ui->mainDTView);
}

void FS::buildGrids()
{
    // Both byte grids start with every cell at "00".
    fillHexGrid(ui->hexaVarTableWidget, this);
    fillHexGrid(ui->hexaMsgTableWidget, this);
    ui->presenceTableWidget->setItemDelegate(new HexaTabDelegate(this));
    // presenceLabel gives every presence cell a label, created here on first use.
    razStationPresenceTable();
    ui->presenceTableWidget->horizontalHeader()->setVisible(true);
    ui->presenceTableWidget->verticalHeader()->setVisible(true);
    // These four 17x17 pictures are what the presence cells show.
    presenceAbsencePixmap = presencePicture(QStringLiteral("icon_id_absence_52x52.png"));
    presenceWithoutRpPixmap = presencePicture(QStringLiteral("icon_id_without_rp_52x52.png"));
    presenceWithRpPixmap = presencePicture(QStringLiteral("icon_id_with_rp_52x52.png"));
    presenceWithRpWarningPixmap = presencePicture(QStringLiteral("icon_id_with_rp_warning_52x52.png"));

    QListWidget* graphs = ui->mnemosGraphsALWidget;
    graphs->setSelectionMode(QAbstractItemView::SingleSelection);
    graphs->setDragEnabled(true);
    graphs->viewport()->setAcceptDrops(true);
    graphs->setDropIndicatorShown(true);
    graphs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    graphs->setItemDelegate(new BasicTreeDelegate(this));
    graphs->setIconSize(QSize(16, 16));
    // InternalMove lets the user reorder graph entries by dragging them within the list.
    graphs->setDragDropMode(QAbstractItemView::InternalMove);
    graphs->clear();
}

void FS::fillControllerCombos()
{
    // There are 256 entries whose text and data are both the byte count, so index i holds count i
    // + 1.
    for (int count = 1; count <= 256; ++count)
        ui->msgBytesToSend->addItem(QString::number(count), count);

    for (quint8 code = 0; code < 8; ++code)
        rgbColorMap.insert(code, QString::fromLatin1(kLedColourNames[code]));
    for (quint8 code = 0; code < 8; ++code) {
        QPixmap swatch(60, 60);
        // The colour comes from the code's bits. For example, 6 = 4|2 gives (255, 255, 0),
        // matching kLedColourNames[6], " Yellow"; alpha is 210.
        swatch.fill(QColor(code & 4 ? 255 : 0, code & 2 ? 255 : 0, code & 1 ? 255 : 0, 210));
        // The combo index equals the colour code, which onRgbColorChanged passes to LED_RGB_COLOR.
        ui->rgbColor->addItem(QIcon(swatch), rgbColorMap.value(code));
    }
    for (const char* command : kMediumCommands)
        ui->mediumCmd->addItem(QString::fromLatin1(command));

    ui->designSplitter->setChildrenCollapsible(false);
    settingsRestored = false;
    // On resize, only the middle pane grows or shrinks. No pane can be collapsed to nothing.
    ui->designSplitter->setStretchFactor(0, 0);
    ui->designSplitter->setStretchFactor(1, 1);
    ui->designSplitter->setStretchFactor(2, 0);
}

void FS::mainATSortingEnabled(bool enabled)
{
    // Before buildAnalysisViews creates the model, the call does nothing.
    if (!mainATModel)
        return;
    ui->mainATView->setModel(mainATModel);
    ui->mainATView->setSortingEnabled(enabled);
}

// Every start resets the labels the grid already has, and the presence
// refresh changes their pictures: no cell gets a new label that the old one
// would have to make way for.
void FS::razStationPresenceTable()
{
    QTableWidget* grid = ui->presenceTableWidget;
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            QLabel* label = presenceLabel(row, column);
            // Each cell goes back to the absence picture and loses its tooltip.
            label->setPixmap(presenceAbsencePixmap);
            label->setToolTip(QString());
        }
    }
}

// Returns the cell's existing label or creates one; the grid owns it through setCellWidget. A cell
// holding a widget that is not a QLabel has it replaced by the new label.
QLabel* FS::presenceLabel(int row, int column)
{
    QTableWidget* grid = ui->presenceTableWidget;
    if (auto* label = qobject_cast<QLabel*>(grid->cellWidget(row, column)))
        return label;
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    grid->setCellWidget(row, column, label);
    return label;
}
