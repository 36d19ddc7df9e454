// The user's settings store: window layout and every option between runs.
// Every key lives under "FS/"; the tables below are read and written in the
// same order, so that every key that is read is also written.
#include "FS.h"

#include "dialogprovider.h"
#include "suitesettings.h"
#include "ui_FS.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <functional>

namespace {

// The keys are full paths; an absent key reads as an invalid QVariant.
QVariant fetch(const QSettings& settings, const char* key)
{
    // QSettings::value hands back the given default when the key is absent, so an invalid QVariant
    // here means nothing is stored; callers test isValid() to tell that apart from a stored value.
    return settings.value(QLatin1String(key), QVariant());
}

// A stored value that is not of the key's type takes the default, as an
// absent one does. The store keeps flags as the texts "true" and "false".
bool flag(const QVariant& stored, bool byDefault)
{
    // A value that comes back typed as Bool is used as it stands.
    if (stored.type() == QVariant::Bool)
        return stored.toBool();
    // A text value is compared without case, so "True" reads as true; anything else, such as
    // "yes", "1" or an empty text, falls through to the default.
    const QString text = stored.toString().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return text == QLatin1String("true");
    return byDefault;
}

// Example: stored "12" gives 12; stored "abc" fails toInt and gives byDefault. isValid is tested
// as well, so an absent key never reads as 0.
int integer(const QVariant& stored, int byDefault)
{
    bool ok = false;
    const int value = stored.toInt(&ok);
    return stored.isValid() && ok ? value : byDefault;
}

// Looks the widget up by object name among the window's descendants. In a debug build a missing
// name stops with that name in the message; in a release build the assert does nothing and the
// caller gets null.
template <typename Widget>
Widget* child(const FS& fs, const char* name)
{
    auto* widget = fs.findChild<Widget*>(QLatin1String(name));
    Q_ASSERT_X(widget, "FS settings", name);
    return widget;
}

// One show/hide setting per panel. The key stores whether the widget is hidden, and the hidden
// field is the default used when nothing usable is stored.
struct Panel {
    const char* key;
    const char* widget;
    bool hidden;
};
// On a first run only the item box panel starts hidden; the other four start shown.
const Panel kPanels[] = {
    {"FS/netwright/itemboxpanelwidget/hidden", "itemBoxPanelWidget", true},
    {"FS/netwright/overviewpanelwidget/hidden", "overviewPanelWidget", false},
    {"FS/netwright/itemeditorpanelwidget/hidden", "itemEditorPanelWidget", false},
    {"FS/netwright/itemcontrollerpanelwidget/hidden", "itemControllerPanelWidget", false},
    {"FS/netwright/projectrightstackedwidget/hidden", "projectRightStackedWidget", false},
};

// Each key holds a QHeaderView::saveState blob for one view's header; readAllColumns gives each
// view its own default columns when the blob is missing or refused.
const char* const kMainATColumns = "FS/orvigil/mainatview/columns";
const char* const kTransactionATColumns = "FS/orvigil/transactionatview/columns";
const char* const kMnemosATColumns = "FS/orvigil/mnemosatview/columns";
const char* const kMainCTColumns = "FS/netwright/mainctview/columns";

// action is a pointer to a member of Ui_FS, so one table reaches each show-bar action through
// fs.ui->*action. The stored flag means hidden, the negation of the action's check mark.
struct Bar {
    const char* key;
    QAction* Ui_FS::*action;
};
const Bar kBars[] = {
    {"FS/topbar/hidden", &Ui_FS::actionShowInfoBar},
    {"FS/leftbar/hidden", &Ui_FS::actionShowSideBar},
    {"FS/bottombar/hidden", &Ui_FS::actionShowStatusBar},
};

// The three designSplitter pane sizes in pixels, stored one per key next to the splitter's own
// state blob.
const char* const kSplitterSizes[] = {"FS/netwright/splitter/size/section0", "FS/netwright/splitter/size/section1",
                                      "FS/netwright/splitter/size/section2"};
const char* const kSavePath = "FS/netwright/parameters/lineedit/savepath";
const char* const kFileReceptionDir = "FS/netwright/parameters/lineedit/filereceptiondir";
const char* const kBackupRepository = "FS/orvigil/parameters/lineedit/backuprepository";

// A radio pair: the first button is stored, the second is its negation.
struct RadioPair {
    const char* key;
    const char* first;
    const char* second;
    bool byDefault;
    // Runs after both buttons are set, with the first button's state. setChecked on a button
    // already in that state emits no toggled signal, so calling the handler here applies the
    // option either way. It is null where the buttons alone hold the option.
    std::function<void(FS&, bool)> then;
};
// The table is a function-local static, built on first use and kept for the rest of the process.
const std::vector<RadioPair>& radioPairs()
{
    static const std::vector<RadioPair> pairs{
        {"FS/orvigil/parameters/radiobutton/locallocation", "localLocation", "serverLocation", true,
         [](FS& fs, bool v) { fs.ui->ovRemoteWidget->setEnabled(!v); }},
        {"FS/orvigil/parameters/radiobutton/tcpremote", "tcpRemote", "udpRemote", true,
         [](FS& fs, bool v) { fs.onTcpRemoteButtonToggled(v); }},
        {"FS/orvigil/parameters/radiobutton/fixedidpadding", "fixedIdPadding", "presenceIdsPadding", true,
         [](FS& fs, bool v) { fs.onFixedIdPaddingButtonToggled(v); }},
        {"FS/orvigil/parameters/radiobutton/paddingautodetectyes", "paddingAutoDetectYes", "paddingAutoDetectNo",
         true, nullptr},
        {"FS/orvigil/parameters/radiobutton/paddingvisibleyes", "paddingVisibleYes", "paddingVisibleNo", true,
         nullptr},
        {"FS/orvigil/parameters/radiobutton/macrodetectyes", "macroDetectYes", "macroDetectNo", true,
         [](FS& fs, bool v) { fs.onMacroDetectYesButtonToggled(v); }},
        {"FS/orvigil/parameters/radiobutton/backupyes", "backupYes", "backupNo", true,
         [](FS& fs, bool v) { fs.onBackupYesButtonToggled(v); }},
        {"FS/orvigil/parameters/radiobutton/backupsizelimit", "backupSizeLimit", "backupTimeLimit", false,
         [](FS& fs, bool v) { fs.onBackupSizeLimitButtonToggled(v); }},
        {"FS/orvigil/parameters/radiobutton/backuptimestampedyes", "backupTimeStampedYes", "backupTimeStampedNo",
         false, nullptr},
        {"FS/orvigil/parameters/radiobutton/logerrorsyes", "logErrorsYes", "logErrorsNo", true, nullptr},
    };
    return pairs;
}

// Line edits of the capture options, in store order; the backup repository
// (a directory, with its own checks) sits between the last two.
struct TextField {
    // The default text goes into the line edit as it is; a stored text replaces it without any
    // check, so a stored empty text stays empty.
    const char* key;
    const char* widget;
    const char* byDefault;
};
const TextField kTextsBeforeRepository[] = {
    {"FS/orvigil/parameters/lineedit/ovipaddress", "ovIPAddress", "192.168.1.25"},
    {"FS/orvigil/parameters/lineedit/oscilloidentifier", "oscilloIdentifier", "0"},
    {"FS/orvigil/parameters/lineedit/paddingidentifier", "paddingIdentifier", "9080"},
    {"FS/orvigil/parameters/lineedit/macromaxslicesvalue", "macroMaxSlicesValue", "50"},
    {"FS/orvigil/parameters/lineedit/macrosamplingperiodvalue", "macroSamplingPeriodValue", "2000"},
};
// Read after the backup repository, following the order described above.
const TextField kSizeLimitText = {"FS/orvigil/parameters/lineedit/backupsizelimitvalue", "backupSizeLimitValue",
                                  "50"};

struct Number {
    const char* key;
    const char* widget;
    // For spin boxes this is a value; for combo boxes it is an item index, not an item text.
    int byDefault;
};
// integer() does not clamp these values, but QSpinBox::setValue keeps them within the box's range.
const Number kSpinBoxes[] = {
    {"FS/orvigil/parameters/spinbox/ovportnumber", "ovPortNumber", 57117},
    {"FS/orvigil/parameters/spinbox/oscillodelay", "oscilloDelay", 1},
};
// readNumbers checks each stored index against the box's item count before applying it.
const Number kComboBoxes[] = {
    {"FS/orvigil/parameters/combobox/oscilloctrl", "oscilloCtrl", 0},
    {"FS/orvigil/parameters/combobox/backupfiletype", "backupFileType", 1},
    {"FS/orvigil/parameters/combobox/backupsizelimitunit", "backupSizeLimitUnit", 0},
    {"FS/orvigil/parameters/combobox/backuptimelimitjvalue", "backupTimeLimitJValue", 0},
    {"FS/orvigil/parameters/combobox/backuptimelimithvalue", "backupTimeLimitHValue", 0},
    {"FS/orvigil/parameters/combobox/backuptimelimitmvalue", "backupTimeLimitMValue", 10},
    {"FS/orvigil/parameters/combobox/backuptimelimitsvalue", "backupTimeLimitSValue", 0},
};
// readNumbers accepts only 1 to 4 for this slider and falls back to 2 for anything else.
const Number kDepth = {"FS/orvigil/parameters/slider/depthanalysisslider", "depthAnalysisSlider", 2};

struct FrameColour {
    const char* key;
    // The key under which the colour is kept in controlColorMap.
    quint8 code;
    QColor byDefault;
};
const std::vector<FrameColour>& frameColours()
{
    // Some entries share a default colour, such as rp_msg_acke and rp_msg_acko, yet keep separate
    // keys and codes, so each one can be changed on its own.
    static const std::vector<FrameColour> colours{
        {"FS/orvigil/parameters/colors/id_dat", 0x03, QColor(150, 150, 255, 100)},
        {"FS/orvigil/parameters/colors/id_msg", 0x05, QColor(150, 150, 225, 100)},
        {"FS/orvigil/parameters/colors/id_rq1", 0x29, QColor(150, 150, 195, 100)},
        {"FS/orvigil/parameters/colors/id_rq2", 0x09, QColor(150, 150, 165, 100)},
        {"FS/orvigil/parameters/colors/rp_dat", 0x02, QColor(100, 255, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_dat_msg", 0x06, QColor(100, 235, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_dat_rq1", 0x2A, QColor(100, 215, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_dat_rq2", 0x0A, QColor(100, 195, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_dat_rq1_msg", 0x2E, QColor(100, 175, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_dat_rq2_msg", 0x0E, QColor(100, 155, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_rq1", 0x28, QColor(100, 135, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_rq2", 0x08, QColor(100, 115, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_msg_noack", 0x04, QColor(100, 95, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_msg_acke", 0x14, QColor(100, 75, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_msg_acko", 0x94, QColor(100, 75, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_ackpe", 0x30, QColor(100, 55, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_ackpo", 0xB0, QColor(100, 55, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_ackme", 0x10, QColor(100, 55, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_ackmo", 0x90, QColor(100, 55, 100, 100)},
        {"FS/orvigil/parameters/colors/rp_fin", 0x40, QColor(100, 35, 100, 100)},
    };
    return colours;
}

// Default columns of a view: the sections first..last shown when listed,
// hidden otherwise; then every section fitted to its contents once.
void showColumns(QHeaderView* header, int first, int last, const QSet<int>& shown)
{
    // Sections outside first..last are left as they are, while resizeSections fits every section.
    // Example for mainCTView, 67..106 with {68, 93, 94, 95}: sections 67, 69 to 92 and 96 to 106
    // are hidden, and sections below 67 are untouched.
    for (int column = first; column <= last; ++column)
        header->setSectionHidden(column, !shown.contains(column));
    header->resizeSections(QHeaderView::ResizeToContents);
}

// The range is inclusive at both ends, so columnRange(0, 2) gives {0, 1, 2}. It is empty when
// first is greater than last.
QSet<int> columnRange(int first, int last)
{
    QSet<int> set;
    for (int column = first; column <= last; ++column)
        set.insert(column);
    return set;
}

void readColumns(const QSettings& settings, const char* key, QHeaderView* header,
                 const std::function<void()>& byDefault)
{
    // restoreState refuses a blob it cannot take, and an empty one.
    const QVariant stored = fetch(settings, key);
    // A blob the header cannot take leaves the default columns.
    if (!stored.isValid() || !header->restoreState(stored.toByteArray()))
        byDefault();
}

// A stored folder must be an absolute path: an empty or relative one would
// put projects, examples and backups under the root or the process's folder.
QString directory(const QVariant& stored, const QString& byDefault)
{
    // Example: "" and "data/projects" both give byDefault, while an absolute path is kept. Nothing
    // here checks that the folder exists, and nothing creates it.
    const QString text = stored.toString();
    return stored.isValid() && !text.isEmpty() && QDir::isAbsolutePath(text) ? text : byDefault;
}

QString standardWorkingDirectory()
{
    // A subfolder of the user's documents folder. It is not created here.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Quendrix/Ferroscope");
}

QString standardBackupDirectory()
{
    // Qt derives this folder from the organisation and application names set on the application
    // object. It is not created here.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// A stored index the box has no item for takes the default instead of
// leaving the box without a current item.
int comboIndex(const QVariant& stored, const QComboBox* box, int byDefault)
{
    // Example: a box with three items and a stored 5 or -1 gets byDefault. The default itself is
    // not checked against the count.
    const int index = integer(stored, byDefault);
    return index >= 0 && index < box->count() ? index : byDefault;
}

// A first start has no stored geometry, and the form's own size is taller
// than a laptop screen: the window is made to fit the screen's free room,
// with its title bar, so that its status bar stays on the screen. The frame
// the window manager adds is known only once the window is shown; its title
// bar is allowed for.
void fitFirstSize(FS& fs)
{
    // With no screen to measure, the window keeps the form's size.
    const QScreen* screen = fs.screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const int titleBar = fs.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &fs);
    const QSize most(room.width(), room.height() - titleBar);
    // Example: free room 1366×728 with a 30-pixel title bar gives a limit of 1366×698. A 1200×900
    // form becomes 1200×698 and moves to the room's top-left corner. A form that already fits
    // keeps its size and position.
    if (fs.width() <= most.width() && fs.height() <= most.height())
        return;
    fs.resize(fs.size().boundedTo(most));
    fs.move(room.topLeft());
}

void readLayout(FS& fs, const QSettings& settings)
{
    // An absent key reads as an empty array, which restoreGeometry refuses, so the fitting runs
    // only when no usable geometry is stored.
    if (!fs.restoreGeometry(fetch(settings, "FS/geometry").toByteArray()))
        fitFirstSize(fs);
    // Version 0 matches saveState(0) in writeSettings; restoreState refuses a blob saved under
    // another version.
    fs.restoreState(fetch(settings, "FS/state").toByteArray(), 0);
    fs.ui->designSplitter->restoreGeometry(fetch(settings, "FS/netwright/splitter/geometry").toByteArray());
    fs.ui->designSplitter->restoreState(fetch(settings, "FS/netwright/splitter/state").toByteArray());
    fs.ui->mnemosGraphsSplitter->restoreGeometry(
        fetch(settings, "FS/orvigil/splitter/mnemosgraphs/geometry").toByteArray());
    fs.ui->mnemosGraphsSplitter->restoreState(fetch(settings, "FS/orvigil/splitter/mnemosgraphs/state").toByteArray());
}

void readPanels(FS& fs, const QSettings& settings)
{
    for (const Panel& panel : kPanels) {
        const QVariant stored = fetch(settings, panel.key);
        child<QWidget>(fs, panel.widget)->setHidden(flag(stored, panel.hidden));
    }
}

void readAllColumns(FS& fs, const QSettings& settings)
{
    Ui_FS* ui = fs.ui;
    // By default mainATView shows sections 0 to 2, 6 to 14, 20 and 21, and hides 3 to 5 and 15 to
    // 19.
    readColumns(settings, kMainATColumns, ui->mainATView->horizontalHeader(), [ui] {
        showColumns(ui->mainATView->horizontalHeader(), 0, 21, columnRange(0, 2) + columnRange(6, 14) + QSet<int>{20, 21});
    });
    readColumns(settings, kTransactionATColumns, ui->transactionATView->header(),
                [ui] { showColumns(ui->transactionATView->header(), 0, 14, columnRange(0, 13)); });
    readColumns(settings, kMnemosATColumns, ui->mnemosATView->header(),
                [ui] { showColumns(ui->mnemosATView->header(), 0, 11, {0, 1, 4, 8, 9, 10}); });
    readColumns(settings, kMainCTColumns, ui->mainCTView->header(),
                [ui] { showColumns(ui->mainCTView->header(), 67, 106, {68, 93, 94, 95}); });
}

// Only the check marks: the bars follow the actions once the constructor
// has read the settings, or at the next trigger.
void readBars(FS& fs, const QSettings& settings)
{
    // The key stores hidden, so the check mark is its negation. An absent key reads as not hidden,
    // so on a first run every bar is checked.
    for (const Bar& bar : kBars)
        (fs.ui->*bar.action)->setChecked(!flag(fetch(settings, bar.key), false));
}

// The three sizes apply together or not at all.
void readSplitterSizes(FS& fs, const QSettings& settings)
{
    // Example: section0 holds "300" but section1 is absent, so the function returns before
    // setSizes and the splitter keeps what readLayout restored.
    QList<int> sizes;
    for (const char* key : kSplitterSizes) {
        const QVariant stored = fetch(settings, key);
        bool ok = false;
        sizes << stored.toInt(&ok);
        if (!stored.isValid() || !ok)
            return;
    }
    // readSettings calls this after readLayout, so these sizes override the sizes held in the
    // splitter's state blob.
    fs.ui->designSplitter->setSizes(sizes);
}

void readRadioPairs(FS& fs, const QSettings& settings)
{
    for (const RadioPair& pair : radioPairs()) {
        // The second button always gets the negation of the first, so exactly one of the pair is
        // checked even when the two buttons share no exclusive group.
        const bool v = flag(fetch(settings, pair.key), pair.byDefault);
        child<QRadioButton>(fs, pair.first)->setChecked(v);
        child<QRadioButton>(fs, pair.second)->setChecked(!v);
        if (pair.then)
            pair.then(fs, v);
    }
}

void readText(FS& fs, const QSettings& settings, const TextField& field)
{
    const QVariant stored = fetch(settings, field.key);
    child<QLineEdit>(fs, field.widget)->setText(stored.isValid() ? stored.toString()
                                                                 : QString::fromLatin1(field.byDefault));
}

void readTexts(FS& fs, const QSettings& settings)
{
    for (const TextField& field : kTextsBeforeRepository)
        readText(fs, settings, field);
    // The repository goes through directory(), so an empty or relative stored path becomes the
    // app-data folder. The result is kept in defaultBackupDirectory as well as shown in the field.
    fs.defaultBackupDirectory = directory(fetch(settings, kBackupRepository), standardBackupDirectory());
    fs.ui->backupRepository->setText(fs.defaultBackupDirectory);
    readText(fs, settings, kSizeLimitText);
}

void readNumbers(FS& fs, const QSettings& settings)
{
    for (const Number& number : kSpinBoxes) {
        child<QSpinBox>(fs, number.widget)->setValue(integer(fetch(settings, number.key), number.byDefault));
    }
    for (const Number& number : kComboBoxes) {
        auto* box = child<QComboBox>(fs, number.widget);
        box->setCurrentIndex(comboIndex(fetch(settings, number.key), box, number.byDefault));
        // Only oscilloCtrl has a handler. It is called with the current item text because
        // setCurrentIndex emits no signal when the index is unchanged.
        if (box == fs.ui->oscilloCtrl)
            fs.onOscilloCtrlChanged(box->currentText());
    }
    // A mode the slider has no position for takes the default, so that the
    // trace depth and the slider never disagree.
    const int mode = integer(fetch(settings, kDepth.key), kDepth.byDefault);
    // Example: a stored 7 applies 2, and a stored 3 applies 3. The handler is called directly
    // because setValue emits nothing when the slider is already at that value.
    const int applied = mode >= 1 && mode <= 4 ? mode : kDepth.byDefault;
    fs.ui->depthAnalysisSlider->setValue(applied);
    fs.onDepthAnalysisSliderValueChanged(applied);
}

void readColours(FS& fs, const QSettings& settings)
{
    for (const FrameColour& colour : frameColours()) {
        const QVariant stored = fetch(settings, colour.key);
        // An absent key, or a stored value that does not convert to a valid QColor, leaves the
        // default. insert overwrites any colour already mapped to that code.
        const QColor value = stored.isValid() ? stored.value<QColor>() : QColor();
        fs.controlColorMap.insert(colour.code, value.isValid() ? value : colour.byDefault);
    }
}

// Reports a store that could not be written: on the status bar while the
// window lives, on standard error as well since a close leaves no window.
void reportStoreStatus(FS& fs, const QSettings& settings)
{
    // status() is checked after sync() by both callers, so it reflects the actual write, such as
    // an access or format error.
    if (settings.status() == QSettings::NoError)
        return;
    const QString text = FS::tr("The settings could not be written to %1.").arg(settings.fileName());
    qWarning().noquote() << QStringLiteral("[FERROSCOPE]") << text;
    fs.updateStatusBar(2, text);
}

} // namespace

void FS::readSettings()
{
    const SuiteSettings settings(SuiteSettings::Ferroscope);
    readLayout(*this, settings);
    readPanels(*this, settings);
    readAllColumns(*this, settings);
    readBars(*this, settings);
    readSplitterSizes(*this, settings);

    // The save path is read first because the reception folder's default is built from it.
    // Example: with no stored reception folder and a save path of /data/p, the reception folder
    // becomes /data/p/Downloads.
    defaultDirectory = directory(fetch(settings, kSavePath), standardWorkingDirectory());
    ui->savePath->setText(defaultDirectory);
    // Called directly, so the handler's effect does not depend on whether setText emits a change.
    onSavePathTextChanged(defaultDirectory);
    // Every start opens on the untitled project, whatever the recent list holds.
    currentProjectFile = untitledProjectFile();
    projectUntitled = true;
    setWindowTitle(projectTitle(currentProjectFile));
    fileReceptionDirectory =
        directory(fetch(settings, kFileReceptionDir), defaultDirectory + QStringLiteral("/Downloads"));
    ui->fileReceptionDir->setText(fileReceptionDirectory);

    readRadioPairs(*this, settings);
    readTexts(*this, settings);
    readNumbers(*this, settings);
    readColours(*this, settings);
    // Runs only after readColours has filled controlColorMap.
    updateButtonsColor();
}

void FS::writeSettings()
{
    SuiteSettings settings(SuiteSettings::Ferroscope);
    settings.setValue(QStringLiteral("FS/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("FS/state"), saveState(0));
    settings.setValue(QStringLiteral("FS/netwright/splitter/geometry"), ui->designSplitter->saveGeometry());
    settings.setValue(QStringLiteral("FS/orvigil/splitter/mnemosgraphs/geometry"),
                      ui->mnemosGraphsSplitter->saveGeometry());
    settings.setValue(QStringLiteral("FS/netwright/splitter/state"), ui->designSplitter->saveState());
    // sizes.value() returns 0 for a missing index, so a splitter with fewer than three panes
    // stores 0 for each absent section.
    const QList<int> sizes = ui->designSplitter->sizes();
    for (int section = 0; section < 3; ++section)
        settings.setValue(QLatin1String(kSplitterSizes[section]), sizes.value(section));
    settings.setValue(QStringLiteral("FS/orvigil/splitter/mnemosgraphs/state"), ui->mnemosGraphsSplitter->saveState());

    for (const Panel& panel : kPanels)
        settings.setValue(QLatin1String(panel.key), child<QWidget>(*this, panel.widget)->isHidden());
    settings.setValue(QLatin1String(kMainATColumns), ui->mainATView->horizontalHeader()->saveState());
    settings.setValue(QLatin1String(kTransactionATColumns), ui->transactionATView->header()->saveState());
    settings.setValue(QLatin1String(kMnemosATColumns), ui->mnemosATView->header()->saveState());
    settings.setValue(QLatin1String(kMainCTColumns), ui->mainCTView->header()->saveState());
    for (const Bar& bar : kBars)
        settings.setValue(QLatin1String(bar.key), !(ui->*bar.action)->isChecked());

    // The folder texts are written as typed; an empty or relative path is replaced only on the
    // next read.
    settings.setValue(QLatin1String(kSavePath), ui->savePath->text());
    settings.setValue(QLatin1String(kFileReceptionDir), ui->fileReceptionDir->text());
    for (const RadioPair& pair : radioPairs())
        settings.setValue(QLatin1String(pair.key), child<QRadioButton>(*this, pair.first)->isChecked());
    for (const TextField& field : kTextsBeforeRepository)
        settings.setValue(QLatin1String(field.key), child<QLineEdit>(*this, field.widget)->text());
    settings.setValue(QLatin1String(kBackupRepository), ui->backupRepository->text());
    settings.setValue(QLatin1String(kSizeLimitText.key), ui->backupSizeLimitValue->text());
    for (const Number& number : kSpinBoxes)
        settings.setValue(QLatin1String(number.key), child<QSpinBox>(*this, number.widget)->value());
    for (const Number& number : kComboBoxes)
        settings.setValue(QLatin1String(number.key), child<QComboBox>(*this, number.widget)->currentIndex());
    settings.setValue(QLatin1String(kDepth.key), ui->depthAnalysisSlider->value());
    for (const FrameColour& colour : frameColours())
        settings.setValue(QLatin1String(colour.key), controlColorMap.value(colour.code));

    // Forces the write now, so the status check that follows reports the real outcome.
    settings.sync();
    reportStoreStatus(*this, settings);
}

// Refused while the network is connected or a capture or conversion runs:
// the defaults would unbind every station and rewrite options that the
// running work has taken.
void FS::restoreDefaultSettings()
{
    SuiteSettings settings(SuiteSettings::Ferroscope);
    settings.beginGroup(QStringLiteral("FS"));
    // An empty key inside the group removes every key under "FS/", the recent-project list
    // included. Keys outside that group stay.
    settings.remove(QString());
    settings.endGroup();
    // Puts the defaults back on the open window. The store keeps no values until writeSettings
    // runs again.
    readSettings();
    settingsRestored = true;
    settings.sync();
    reportStoreStatus(*this, settings);
}

void FS::onRestoreButtonClicked()
{
    // Any one of the three states blocks the restore.
    if (networkConnected || capturing || converting) {
        updateStatusBar(1, tr("The default settings cannot be restored while the network is connected or a "
                              "capture is running."));
        return;
    }
    restoreDefaultSettings();
    DialogProvider::Question question;
    question.parent = this;
    question.icon = QMessageBox::Information;
    question.title = QStringLiteral("Ferroscope");
    question.text = tr("The HMI default settings have been restored.") + QLatin1Char('\n') +
                    tr("You need to restart application for the changes to take effect.");
    question.buttons = QMessageBox::Ok;
    question.defaultButton = QMessageBox::Ok;
    // The dialog only informs and offers Ok, and its answer is not used.
    dialogProvider->ask(question);
}
