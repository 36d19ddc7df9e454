// The main window's form checked against its contract: objects, stacks,
// actions, menus and texts, built on a plain QMainWindow. Screenshots of every
// page go to the build folder for a person to look at.
#include "mainformcontract.h"
#include "ui_FS.h"

#include <QButtonGroup>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QKeySequence>
#include <QLayout>
#include <QMap>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSet>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// Warnings and errors that Qt reports while the form is built and shown.
QStringList g_messages;
// The handler that was active before collectMessages. Messages are passed on to it so they still
// print, and cleanupTestCase puts it back.
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform says so whenever a shown window's size limits change;
// it speaks of the platform, not of the form.
bool isOffscreenNotice(const QString &message)
{
    // Dropped only under the offscreen platform and only for this exact text. Any other message,
    // even from the offscreen plugin, is kept.
    return QGuiApplication::platformName() == QLatin1String("offscreen")
        && message == QLatin1String("This plugin does not support propagateSizeHints()");
}

// Installed for the whole test case. Warnings, criticals and fatals are kept in g_messages, while
// debug and info messages are only passed on.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The offscreen notice is neither kept nor passed on to the previous handler.
    if (isOffscreenNotice(message))
        return;
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << message;
    // Null when no handler was installed before. The message then goes nowhere else.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The generated form built on a plain main window, with none of the main window's own code. Tests
// create their own or share one through sharedForm.
struct Form
{
    QMainWindow window;
    Ui_FS ui;
    // setupUi creates every child, layout, action and menu before the test reads any of them.
    Form() { ui.setupUi(&window); }

    // findChild searches only below the window, so the window's own name is checked first. Returns
    // null when no object has the name.
    QObject *object(const QString &name)
    {
        if (name == window.objectName())
            return &window;
        return window.findChild<QObject *>(name);
    }
};

// Qt gives its own inner objects names that start with "qt_", such as a scroll area's viewport.
bool isQtInternal(const QObject *object)
{
    return object->objectName().startsWith(QLatin1String("qt_"));
}

// Qt's inner widgets and whatever they hold (a tab bar's scroll buttons).
bool isInsideQtInternal(const QObject *object)
{
    // Walks up to the top. An object counts as internal when it or any of its ancestors is.
    for (; object; object = object->parent())
        if (isQtInternal(object))
            return true;
    return false;
}

// The container named by the contract: see MainFormContract::Object.
QString containerOf(QObject *object)
{
    // A layout's container is the widget it manages. A nested layout reports the widget of its
    // outermost layout, and a layout with no widget gives an empty string.
    if (auto *layout = qobject_cast<QLayout *>(object))
        return layout->parentWidget() ? layout->parentWidget()->objectName() : QString();
    // Any other object's container is its nearest named ancestor that is not one of Qt's inner
    // objects. With none, the container is empty.
    QObject *parent = object->parent();
    // For example, a widget in a scroll area whose parent is the unnamed or "qt_"-named viewport
    // reports the next named ancestor above it.
    while (parent && (parent->objectName().isEmpty() || isQtInternal(parent)))
        parent = parent->parent();
    return parent ? parent->objectName() : QString();
}

// A margin as the layout applies it: -1 is the style's default for a widget's
// own layout and nothing for a nested one.
QMargins effectiveMargins(QLayout *layout, int left, int top, int right, int bottom)
{
    // A widget's own layout has that widget as its QObject parent. A nested layout has another
    // layout as parent, so owner is null.
    auto *owner = qobject_cast<QWidget *>(layout->parent());
    auto resolve = [owner](int value, QStyle::PixelMetric metric) {
        // A margin the contract writes as zero or more is expected as it stands.
        if (value >= 0)
            return value;
        // A -1 becomes the owner's style metric for that side, or 0 for a nested layout, which is
        // what the layouts themselves apply.
        return owner ? owner->style()->pixelMetric(metric, nullptr, owner) : 0;
    };
    // Each side is resolved with its own metric, so a style with different margins per side is
    // matched side by side.
    return QMargins(resolve(left, QStyle::PM_LayoutLeftMargin), resolve(top, QStyle::PM_LayoutTopMargin),
                    resolve(right, QStyle::PM_LayoutRightMargin), resolve(bottom, QStyle::PM_LayoutBottomMargin));
}

// An item of a panel row as the contract writes it.
QString rowItemName(QLayoutItem *item)
{
    // A widget item is written by its object name, which the contract lists in the row.
    if (item->widget())
        return item->widget()->objectName();
    if (QSpacerItem *spacer = item->spacerItem()) {
        // A fixed-width spacer is written as "~" and its width, so a 109-pixel spacer reads
        // "~109".
        if (spacer->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed)
            return QStringLiteral("~") + QString::number(spacer->sizeHint().width());
        // Only an expanding spacer with the 40x20 hint reads "trailing". Any other spacer,
        // vertical ones included, reads "spacer".
        if (spacer->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding && spacer->sizeHint() == QSize(40, 20))
            return QStringLiteral("trailing");
        return QStringLiteral("spacer");
    }
    // A nested layout is written only as "layout", without its contents.
    return QStringLiteral("layout");
}

// Gives the name under which the contract lists a menu entry.
QString entryName(QAction *action)
{
    // A separator reads "|" whatever its object name.
    if (action->isSeparator())
        return QStringLiteral("|");
    // A submenu is listed by its menu's name, since its action has no name of the form's choosing.
    if (action->menu())
        return action->menu()->objectName();
    return action->objectName();
}

// Icons are compared as 32x32 images, pixel by pixel.
QImage iconImage(const QIcon &icon)
{
    // Converting to one format makes two icons drawn from the same file compare equal however
    // their pixmaps were stored.
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Collects the text of every run whose weight is above normal. A run is split wherever the
// formatting changes, so one bold word may give one fragment.
QStringList boldFragments(const QTextDocument &document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() > QFont::Normal)
                out << it.fragment().text();
    return out;
}

// Pictures named in the workbench's sources, as resource paths. A full path
// (":/..." or "qrc:/...") is taken as it stands; a bare file name in quotes is
// one that the file joins to its folder, bareFolder (the pictures folder for
// the program's code, the pages' own folder for a web page).
QSet<QString> picturesNamedIn(const QStringList &files, const QString &bareFolder)
{
    // Extensions matched, in lower case only. Both jpg and jpeg are matched.
    static const QString kinds = QStringLiteral("\\.(?:png|gif|jpe?g|svg|bmp)");
    // The optional "qrc" lies outside the capture, so "qrc:/html/a.png" and ":/html/a.png" both
    // give ":/html/a.png".
    static const QRegularExpression full(QStringLiteral("(?:qrc)?(:/[\\w./-]+") + kinds + QLatin1Char(')'));
    // A quoted name starting with a letter, without a slash. "'logo.png'" gives "logo.png", which
    // is then joined to bareFolder.
    static const QRegularExpression bare(QStringLiteral("[\"']([A-Za-z][\\w-]*") + kinds + QStringLiteral(")[\"']"));
    QSet<QString> paths;
    // Paths go into a set, so a picture named in several files is checked once.
    for (const QString &name : files) {
        QFile file(name);
        // An unreadable file ends the search. The set then holds only this message, which the
        // caller fails to read as a picture and so reports with the file's name.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {QStringLiteral("unreadable source ") + name};
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = full.globalMatch(text); it.hasNext();)
            paths.insert(it.next().captured(1));
        // With no bare folder only full paths count. The form and style sheet rows rely on this.
        if (bareFolder.isEmpty())
            continue;
        for (auto it = bare.globalMatch(text); it.hasNext();)
            paths.insert(bareFolder + it.next().captured(1));
    }
    return paths;
}

// Walks the workbench sources below folder, recursively. An empty folder means the whole source
// tree. Files whose path contains skipped are left out.
QStringList sourcesUnder(const QString &folder, const QStringList &patterns, const QString &skipped = QString())
{
    QStringList out;
    QDirIterator it(QStringLiteral(WORKBENCH_SOURCE_DIR "/") + folder, patterns, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // An empty skipped keeps every file, since every path would contain it.
        if (skipped.isEmpty() || !file.contains(skipped))
            out << file;
    }
    return out;
}

// Minimum and maximum sizes of a widget where the form fixes them.
struct Limits
{
    // The object name searched for under the root.
    const char *name;
    // The expected minimum size, zero where the form sets none.
    QSize minimum;
    // The expected maximum size, with kUnlimited where the form sets none.
    QSize maximum;
};
// Qt's largest widget size, which a widget keeps as its maximum until one is set.
constexpr int kUnlimited = QWIDGETSIZE_MAX;

// The names of the widgets that are missing or have other limits.
QStringList limitsNotHeld(QObject &root, const QVector<Limits> &limits)
{
    // Lists every failure at once rather than stopping at the first, so one run shows all of them.
    QStringList out;
    for (const Limits &l : limits) {
        auto *widget = root.findChild<QWidget *>(l.name);
        // A widget that is missing and a widget with other limits both give its name. An empty
        // result means every limit holds.
        if (!widget || widget->minimumSize() != l.minimum || widget->maximumSize() != l.maximum)
            out << QString::fromLatin1(l.name);
    }
    return out;
}

// The main window's look, set on the window as the main window sets it.
bool applyStyleSheet(QMainWindow &window)
{
    // The same sheet as the program's. Returns false when the resource is absent, so a test fails
    // instead of looking at an unstyled window.
    QFile sheet(QStringLiteral(":/css/style.qss"));
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Set on the window, so the rules reach every child of the form.
    window.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

} // namespace

// Checks the form against MainFormContract and a set of tables of its own. Data-driven slots share
// one form through sharedForm; the others build their own.
class MainFormTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before any form is built, so every message from the run is collected.
    void initTestCase();
    // Drops the shared form, then restores the previous handler.
    void cleanupTestCase();
    // Runs before each row of each slot and decides whether the shared form is kept.
    void init();
    // Builds, shows, grabs and destroys a form and expects no warning on the way.
    void buildsAndShowsWithoutAWarning();
    void objectsHaveTheirClassAndContainer_data();
    void objectsHaveTheirClassAndContainer();
    void everyNamedObjectIsInTheContractOnce();
    void namedLayoutsKeepTheirSpacingAndMargins_data();
    void namedLayoutsKeepTheirSpacingAndMargins();
    void panelsStackTheirRowsInOrder_data();
    void panelsStackTheirRowsInOrder();
    void messagePagesPlaceTheirRowsInTheGrid();
    void stacksHoldTheirPagesInOrder_data();
    void stacksHoldTheirPagesInOrder();
    void actionsMatchTheirTable_data();
    void actionsMatchTheirTable();
    void openCaptureReusesTheOpenProjectIcon();
    void menusListTheirEntriesInOrder();
    void textsAreSetAsWritten_data();
    void textsAreSetAsWritten();
    void richToolTipsShowTheirText_data();
    void richToolTipsShowTheirText();
    void didacticListsShowTheirItems();
    void dataTabsAndHexGridHeaders();
    void messageHexGridHasItemsInNineCellsOnly();
    void combosAndListsStartEmpty();
    void fixedSizesHold();
    void sizePoliciesFollowTheForm();
    void hideableVariableRowSpacersAreMembers();
    void windowViewsAndPageButtonsStartAsTheFormSays();
    void everyNamedPictureLoads_data();
    void everyNamedPictureLoads();
    void analysisAndOptionPageButtonsAreExclusive();
    void comboBoxesHoldTheirItems();
    void buttonGroupsPairTheirButtons();
    void fieldsKeepTheirLimits();
    void analysisWidgetsKeepTheirSizes();
    void analysisViewsAreSetUp();
    void presenceGridAndGauges();
    void webViewsWaitForTheirFirstShow();
    void membersFollowTheClassTable();
    void styleSheetParsesWithoutAWarning();
    void styleSheetColoursTheActionButtons();
    void screenshotOfEveryPage();

private:
    // The form that the rows of the current slot share. Only the data-driven slots that merely
    // read the form use it.
    Form &sharedForm();

    // The form of the rows of one data-driven test function, which only read
    // it: built by the function's first row, dropped as the next function
    // starts. A form for each of some 1,700 rows would cost the run minutes.
    std::unique_ptr<Form> m_sharedForm;
    // The name of the slot that built m_sharedForm, or empty while there is none.
    QByteArray m_sharedFormFunction;
};

void MainFormTest::initTestCase()
{
    // qInstallMessageHandler returns the handler it replaces, kept so that messages are passed on
    // and the handler is restored later.
    g_previousHandler = qInstallMessageHandler(collectMessages);
}

void MainFormTest::cleanupTestCase()
{
    // The form is destroyed while collectMessages is still installed, so messages from its
    // teardown are still caught.
    m_sharedForm.reset();
    qInstallMessageHandler(g_previousHandler);
}

void MainFormTest::init()
{
    // A row of the same slot keeps the form. The first row of another slot drops it, so a form
    // changed by one slot never reaches another.
    if (m_sharedFormFunction != QTest::currentTestFunction()) {
        m_sharedForm.reset();
        m_sharedFormFunction.clear();
    }
}

Form &MainFormTest::sharedForm()
{
    // Built on the first request of a slot and kept until init sees another slot.
    if (!m_sharedForm) {
        m_sharedForm = std::make_unique<Form>();
        m_sharedFormFunction = QTest::currentTestFunction();
    }
    return *m_sharedForm;
}

void MainFormTest::buildsAndShowsWithoutAWarning()
{
    // Cleared so that only messages from this form count.
    g_messages.clear();
    {
        // Kept in a block so that the form is destroyed before the check, and messages from its
        // destruction count too.
        Form form;
        form.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        // Grabbing paints every visible widget, which would surface messages from painting.
        const QPixmap shot = form.window.grab();
        QVERIFY(!shot.isNull());
    }
    // Prints every collected message when any was collected.
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
}

// One row per contract object. The data tag holds the object's name, which the test reads back.
void MainFormTest::objectsHaveTheirClassAndContainer_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("container");
    // Each row becomes a data tag, so two entries with one name would give two rows with one tag.
    for (const auto &o : MainFormContract::objects())
        QTest::newRow(qPrintable(o.name)) << o.className << o.container;
}

void MainFormTest::objectsHaveTheirClassAndContainer()
{
    QFETCH(QString, className);
    QFETCH(QString, container);
    Form &form = sharedForm();
    // The name comes from the data tag rather than a column.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Searched recursively, so objects anywhere in the form are found.
    const QList<QObject *> found = form.window.findChildren<QObject *>(name);
    // Exactly one object must have the name. Two objects with one name fail here.
    QCOMPARE(found.size(), 1);
    // The class that the meta-object reports must match the contract exactly.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    // The container is computed by containerOf, the same rule the contract is written with.
    QCOMPARE(containerOf(found.first()), container);
}

// Checks both directions: the contract has no duplicates, and everything the form names is in the
// contract exactly once.
void MainFormTest::everyNamedObjectIsInTheContractOnce()
{
    // A fresh form, untouched by the shared one's slots.
    Form form;
    QSet<QString> contract;
    for (const auto &o : MainFormContract::objects()) {
        // A name listed twice in the contract fails before the form is looked at.
        QVERIFY2(!contract.contains(o.name), qPrintable("listed twice: " + o.name));
        contract.insert(o.name);
    }
    QSet<QString> seen;
    // Every descendant of the window, layouts and actions included.
    for (QObject *object : form.window.findChildren<QObject *>()) {
        const QString name = object->objectName();
        // Layouts with names of the form's own choosing are not part of it.
        if (name.isEmpty() || isInsideQtInternal(object) || qobject_cast<QLayout *>(object))
            continue;
        // A named widget or action that the contract lacks fails with its name.
        QVERIFY2(contract.contains(name), qPrintable("not in the contract: " + name));
        // A name that two objects of the form share fails here.
        QVERIFY2(!seen.contains(name), qPrintable("named twice: " + name));
        seen.insert(name);
    }
}

// One row per named layout. Margins go as a vector of four so that they fit one column.
void MainFormTest::namedLayoutsKeepTheirSpacingAndMargins_data()
{
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QVector<int>>("margins");
    for (const auto &l : MainFormContract::layouts())
        QTest::newRow(qPrintable(l.name)) << l.spacing << QVector<int>{l.left, l.top, l.right, l.bottom};
}

void MainFormTest::namedLayoutsKeepTheirSpacingAndMargins()
{
    QFETCH(int, spacing);
    QFETCH(QVector<int>, margins);
    Form &form = sharedForm();
    // The layout is found by the data tag; a missing one fails the next check.
    auto *layout = form.window.findChild<QLayout *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(layout);
    // Spacing is compared as the layout reports it.
    QCOMPARE(layout->spacing(), spacing);
    const QMargins actual = layout->contentsMargins();
    // The contract may write -1 for a default margin, which is resolved the way the layout
    // resolves it.
    const QMargins wanted = effectiveMargins(layout, margins[0], margins[1], margins[2], margins[3]);
    // The four sides are compared together so a failure shows all of them.
    QCOMPARE((QVector<int>{actual.left(), actual.top(), actual.right(), actual.bottom()}),
             (QVector<int>{wanted.left(), wanted.top(), wanted.right(), wanted.bottom()}));
}

// One row per panel, tagged with the panel's content widget. The row holds only an index into
// panels().
void MainFormTest::panelsStackTheirRowsInOrder_data()
{
    QTest::addColumn<int>("index");
    const auto panels = MainFormContract::panels();
    // Rows are numbered from 0 in contract order.
    for (int i = 0; i < panels.size(); ++i)
        QTest::newRow(qPrintable(panels[i].content)) << i;
}

void MainFormTest::panelsStackTheirRowsInOrder()
{
    QFETCH(int, index);
    // The contract list is rebuilt for each row and the panel taken by index.
    const MainFormContract::Panel panel = MainFormContract::panels().at(index);
    Form &form = sharedForm();
    auto *content = form.window.findChild<QWidget *>(panel.content);
    // The content widget must have a layout that holds exactly one item, the panel's column.
    QVERIFY(content && content->layout() && content->layout()->count() == 1);
    // A column that is no vertical box layout gives null and fails the next check.
    auto *column = qobject_cast<QVBoxLayout *>(content->layout()->itemAt(0)->layout());
    QVERIFY(column);
    QCOMPARE(column->spacing(), panel.spacing);
    // Column margins may be written as -1 and are resolved like the layout's own.
    QCOMPARE(column->contentsMargins(), effectiveMargins(column, panel.left, panel.top, panel.right, panel.bottom));
    // The rows, then a spacer that keeps them at the top.
    QCOMPARE(column->count(), panel.rows.size() + 1);
    // The last item must be a spacer that expands only vertically.
    QSpacerItem *closing = column->itemAt(column->count() - 1)->spacerItem();
    QVERIFY(closing && closing->expandingDirections() == Qt::Vertical);
    for (int i = 0; i < panel.rows.size(); ++i) {
        const MainFormContract::PanelRow &expected = panel.rows[i];
        QLayoutItem *item = column->itemAt(i);
        // A row marked kWidgetRow is a single widget placed straight in the column. Its first item
        // names that widget.
        if (expected.left == MainFormContract::kWidgetRow) {
            QVERIFY(item->widget());
            QCOMPARE(item->widget()->objectName(), expected.items.first());
            continue;
        }
        // Any other row must be a horizontal box layout. The failure message numbers the row from
        // 1.
        auto *row = qobject_cast<QHBoxLayout *>(item->layout());
        QVERIFY2(row, qPrintable(QStringLiteral("row %1").arg(i + 1)));
        // Every layout row uses a spacing of 6.
        QCOMPARE(row->spacing(), 6);
        const QMargins margins = row->contentsMargins();
        // Only left and top margins are checked. Right and bottom are passed as -1 and not
        // compared.
        const QMargins wanted = effectiveMargins(row, expected.left, expected.top, -1, -1);
        QCOMPARE(margins.left(), wanted.left());
        QCOMPARE(margins.top(), wanted.top());
        // Each item is named with rowItemName, the same notation the contract uses.
        QStringList items;
        for (int j = 0; j < row->count(); ++j)
            items << rowItemName(row->itemAt(j));
        // A row with trailingSpacer set expects "trailing" after its listed items.
        QCOMPARE(items, expected.items + (expected.trailingSpacer ? QStringList{"trailing"} : QStringList{}));
    }
}

// Builds its own form and reads the grids of both message pages.
void MainFormTest::messagePagesPlaceTheirRowsInTheGrid()
{
    // Grid rows of the two message pages, top to bottom, whatever the order in
    // which they were built.
    Form form;
    // Lists the items of one grid row in the grid's own item order. An empty row gives an empty
    // list.
    auto rowOf = [](QWidget *page, int gridRow) {
        auto *grid = qobject_cast<QGridLayout *>(page->layout());
        QStringList items;
        // A page without a grid layout gives an empty list for every row.
        for (int i = 0; grid && i < grid->count(); ++i) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            // Items in other rows are skipped. For an item spanning rows only its top row counts.
            if (row != gridRow)
                continue;
            QLayoutItem *item = grid->itemAt(i);
            // An item may be a layout itself or a widget that has its own layout. Both have their
            // contents listed.
            QLayout *layout = item->layout() ? item->layout() : (item->widget() ? item->widget()->layout() : nullptr);
            if (layout) {
                // A widget holding a layout is named first, then its contents follow.
                if (item->widget())
                    items << item->widget()->objectName();
                for (int j = 0; j < layout->count(); ++j)
                    items << rowItemName(layout->itemAt(j));
            } else {
                items << rowItemName(item);
            }
        }
        return items;
    };
    QWidget *normal = form.ui.normalMsgPage;
    // Row 0: a label and its value, then the 40x20 expanding spacer.
    QCOMPARE(rowOf(normal, 0), (QStringList{"msgSentNumberLabel", "msgSentNumber", "trailing"}));
    // Row 1 of the normal page holds nothing.
    QCOMPARE(rowOf(normal, 1), QStringList{});
    // "~109" is a fixed spacer 109 pixels wide between the received bytes and the reset button.
    QCOMPARE(rowOf(normal, 2), (QStringList{"msgBytesLabel", "msgBytesToSend", "msgBytesReceived", "~109",
                                             "resetMsgDataButton", "trailing"}));
    QCOMPARE(rowOf(normal, 3), (QStringList{"msgReceivedNumberLabel", "msgReceivedNumber", "trailing"}));
    QCOMPARE(rowOf(normal, 4), (QStringList{"dataMsgTabWidget", "trailing"}));
    QCOMPARE(rowOf(normal, 5), (QStringList{"sendMsgDataButton", "~285", "purgeMsgButton", "trailing"}));
    QCOMPARE(rowOf(normal, 6), (QStringList{"previousMsgReceivedButton", "nextMsgReceivedButton", "~20",
                                             "posMsgReceived", "~205", "eraseMsgButton", "trailing"}));
    // The last row holds only a spacer that is neither fixed in width nor the 40x20 expanding
    // kind.
    QCOMPARE(rowOf(normal, 7), QStringList{"spacer"});
    QWidget *file = form.ui.fileMsgPage;
    QCOMPARE(rowOf(file, 0), (QStringList{"fileTransferStateLabel", "fileTransferState", "trailing"}));
    // The emission widget is named first, then the items of its own layout.
    QCOMPARE(rowOf(file, 1), (QStringList{"fileEmissionWidget", "fileEmissionPath", "fileEmissionPathButton",
                                           "fileSendButton", "trailing"}));
    QCOMPARE(rowOf(file, 2), (QStringList{"fileTransferProgressBar", "trailing"}));
    QCOMPARE(rowOf(file, 3), QStringList{"spacer"});
}

// One row per stack, with its pages in order and the index expected to be current.
void MainFormTest::stacksHoldTheirPagesInOrder_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<int>("current");
    for (const auto &s : MainFormContract::stacks())
        QTest::newRow(qPrintable(s.name)) << s.pages << s.current;
}

void MainFormTest::stacksHoldTheirPagesInOrder()
{
    QFETCH(QStringList, pages);
    QFETCH(int, current);
    Form &form = sharedForm();
    // Looked up through Form::object, so a stack may also be named by the window's own name.
    QObject *object = form.object(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(object);
    QStringList actual;
    // A splitter has no current page, so it leaves shown at -1, which the contract writes for
    // splitters.
    int shown = -1;
    // Stacked widgets and tab widgets both list pages by index and report the current one.
    if (auto *stack = qobject_cast<QStackedWidget *>(object)) {
        for (int i = 0; i < stack->count(); ++i)
            actual << stack->widget(i)->objectName();
        shown = stack->currentIndex();
    } else if (auto *tabs = qobject_cast<QTabWidget *>(object)) {
        for (int i = 0; i < tabs->count(); ++i)
            actual << tabs->widget(i)->objectName();
        shown = tabs->currentIndex();
    } else if (auto *splitter = qobject_cast<QSplitter *>(object)) {
        for (int i = 0; i < splitter->count(); ++i)
            actual << splitter->widget(i)->objectName();
    } else {
        // Any other class makes the row fail, since its pages cannot be read.
        QFAIL("not a stack, tab widget or splitter");
    }
    // Pages must come in the same order as in the contract.
    QCOMPARE(actual, pages);
    QCOMPARE(shown, current);
}

// The order column is each action's position in the contract, which must be the order the form
// creates them in.
void MainFormTest::actionsMatchTheirTable_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("shortcut");
    int order = 0;
    // order counts from 0, so the first action must be the window's first child action.
    for (const auto &a : MainFormContract::actions())
        QTest::newRow(qPrintable(a.name)) << order++ << a.icon << a.checkable << a.checked << a.visible << a.text
                                          << a.toolTip << a.shortcut;
}

void MainFormTest::actionsMatchTheirTable()
{
    QFETCH(int, order);
    QFETCH(QString, icon);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, visible);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QString, shortcut);
    Form &form = sharedForm();
    // Direct children only, so actions that belong to menus are not counted.
    const QList<QAction *> created = form.window.findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly);
    // The window's own actions come in creation order, before those of its menus.
    QVERIFY(order < created.size());
    QAction *action = created.at(order);
    // The action at that position must carry the row's name.
    QCOMPARE(action->objectName(), QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
    QCOMPARE(action->isVisible(), visible);
    QCOMPARE(action->text(), text);
    // Without a tool tip of its own an action shows its text.
    QCOMPARE(action->toolTip(), toolTip.isEmpty() ? text : toolTip);
    // PortableText gives the same string on every platform, for example "Ctrl+O", and an empty
    // string where there is no shortcut.
    QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
    // An empty icon name means the action must have no icon at all.
    if (icon.isEmpty()) {
        QVERIFY(action->icon().isNull());
    } else {
        // Icon names are relative to the ":/images/images/" resource folder.
        const QImage expected = iconImage(QIcon(QStringLiteral(":/images/images/") + icon));
        // The expected file must load, so two null images cannot pass by matching each other.
        QVERIFY(!expected.isNull());
        QCOMPARE(iconImage(action->icon()), expected);
    }
}

// Equal cache keys mean both actions share one icon.
void MainFormTest::openCaptureReusesTheOpenProjectIcon()
{
    Form form;
    // An icon that had merely the same picture loaded twice would have another key.
    QCOMPARE(form.ui.actionOpenCapture->icon().cacheKey(), form.ui.actionOpenProject->icon().cacheKey());
}

// Builds its own form and reads the menu bar and each menu in turn.
void MainFormTest::menusListTheirEntriesInOrder()
{
    Form form;
    // The window must use the form's bar, not one it made itself.
    QCOMPARE(form.window.menuBar(), form.ui.menuBar);
    QStringList bar;
    for (QAction *action : form.ui.menuBar->actions())
        bar << entryName(action);
    // The top-level entries, submenus by their menu's name, in the contract's order.
    QCOMPARE(bar, MainFormContract::menuBarOrder());
    for (const auto &m : MainFormContract::menus()) {
        // A menu the contract lists but the form lacks fails with its name.
        auto *menu = form.window.findChild<QMenu *>(m.name);
        QVERIFY2(menu, qPrintable(m.name));
        QCOMPARE(menu->title(), m.title);
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << entryName(action);
        // Each menu's entries, with "|" for separators, must be in the contract's order.
        QCOMPARE(entries, m.entries);
    }
}

// One row per property text. The tag joins name and property, so one object may have several rows.
void MainFormTest::textsAreSetAsWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    for (const auto &t : MainFormContract::texts())
        QTest::newRow(qPrintable(t.name + '.' + t.property)) << t.name << t.property << t.text;
}

void MainFormTest::textsAreSetAsWritten()
{
    QFETCH(QString, name);
    QFETCH(QString, property);
    QFETCH(QString, text);
    Form &form = sharedForm();
    // Found through Form::object, so properties of the window itself can be checked too.
    QObject *object = form.object(name);
    QVERIFY(object);
    // Read by name through the meta-object system, so any Qt property can be listed.
    const QVariant value = object->property(qPrintable(property));
    // An invalid value means the object has no such property.
    QVERIFY2(value.isValid(), qPrintable("no property " + property));
    // Compared as a string, so every listed property must convert to one.
    QCOMPARE(value.toString(), text);
}

// One row per rich tool tip: its plain lines and the text expected in bold.
void MainFormTest::richToolTipsShowTheirText_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("boldText");
    for (const auto &t : MainFormContract::richToolTips())
        QTest::newRow(qPrintable(t.name)) << t.lines << t.boldText;
}

void MainFormTest::richToolTipsShowTheirText()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, boldText);
    Form &form = sharedForm();
    // The tool tip is on a label named by the tag.
    auto *label = form.window.findChild<QLabel *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(label);
    // The tool tip must look like HTML to Qt, or it would show the tags as text.
    QVERIFY(Qt::mightBeRichText(label->toolTip()));
    QTextDocument document;
    // The HTML is laid out by QTextDocument, the same engine that renders rich tool tips.
    document.setHtml(label->toolTip());
    QStringList shown;
    // Each shown line is simplified, so whitespace used to format the HTML does not matter.
    for (const QString &line : document.toPlainText().split('\n'))
        shown << line.simplified();
    QCOMPARE(shown, lines);
    // One bold run must equal boldText exactly; a longer run that merely contains it is not
    // enough.
    QVERIFY(boldFragments(document).contains(boldText));
}

// The two didactic labels must show their steps as list items.
void MainFormTest::didacticListsShowTheirItems()
{
    Form form;
    QTextDocument open;
    // The label's HTML is laid out the way a rich label shows it.
    open.setHtml(form.ui.openProjectDidacDetails->text());
    QCOMPARE(open.toPlainText(),
             QStringLiteral("File > Open Project (Ctrl+O)\nFile > Open Recent\nDrag and drop tovren file here"));
    // Three blocks, one per item.
    QCOMPARE(open.blockCount(), 3);
    // The first block belongs to a list, so the items are shown as a list rather than as plain
    // lines.
    QVERIFY(open.begin().textList());
    QTextDocument create;
    create.setHtml(form.ui.newProjectDidacDetails->text());
    QCOMPARE(create.toPlainText(), QStringLiteral("File > New Project (Ctrl+N)"));
    QVERIFY(create.begin().textList());
}

// Both data tab widgets and both hex grids are checked alike.
void MainFormTest::dataTabsAndHexGridHeaders()
{
    Form form;
    for (QTabWidget *tabs : {form.ui.dataVarTabWidget, form.ui.dataMsgTabWidget}) {
        QCOMPARE(tabs->tabText(0), QStringLiteral("Raw"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Mnemonics"));
    }
    // The casts give the list one element type whatever class the generated members have.
    for (QTableWidget *grid : {static_cast<QTableWidget *>(form.ui.hexaVarTableWidget),
                               static_cast<QTableWidget *>(form.ui.hexaMsgTableWidget)}) {
        QCOMPARE(grid->columnCount(), 16);
        // 16 by 16 cells, one per byte offset of a 256-byte block.
        QCOMPARE(grid->rowCount(), 16);
        // The headers are hidden even though their items carry text.
        QVERIFY(grid->horizontalHeader()->isHidden());
        QVERIFY(grid->verticalHeader()->isHidden());
        for (int i = 0; i < 16; ++i) {
            // Column i reads i in two upper-case hex digits, so column 10 reads "0A". Row i reads
            // 16 * i, so row 10 reads "A0".
            QCOMPARE(grid->horizontalHeaderItem(i)->text(), QString::number(i, 16).rightJustified(2, '0').toUpper());
            QCOMPARE(grid->verticalHeaderItem(i)->text(),
                     QString::number(16 * i, 16).rightJustified(2, '0').toUpper());
            // Every cell is 28 by 28 pixels.
            QCOMPARE(grid->columnWidth(i), 28);
            QCOMPARE(grid->rowHeight(i), 28);
        }
        // The last headers, "0F" and "F0", check the two-digit padding and upper case at the far
        // end.
        QCOMPARE(grid->horizontalHeaderItem(15)->text(), QStringLiteral("0F"));
        QCOMPARE(grid->verticalHeaderItem(15)->text(), QStringLiteral("F0"));
        QCOMPARE(grid->maximumHeight(), 192);
        QCOMPARE(grid->minimumWidth(), 485);
    }
}

// Only the message grid has items, in exactly nine cells, all of them empty.
void MainFormTest::messageHexGridHasItemsInNineCellsOnly()
{
    Form form;
    // Cells as (row, column) pairs.
    const QSet<QPair<int, int>> withItem{{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 0}, {2, 3}, {2, 4}, {3, 3}};
    // Every cell of both grids is visited, so an item in any other cell fails.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            QTableWidgetItem *item = form.ui.hexaMsgTableWidget->item(r, c);
            // An item must exist exactly in the listed cells.
            QCOMPARE(item != nullptr, withItem.contains({r, c}));
            // Items that exist hold no text.
            if (item)
                QVERIFY(item->text().isEmpty());
            // The variable grid holds no items at all.
            QVERIFY(!form.ui.hexaVarTableWidget->item(r, c));
        }
}

// Everything the main window fills at run time must start empty in the form.
void MainFormTest::combosAndListsStartEmpty()
{
    Form form;
    // The form's text step fills exactly these four (comboBoxesHoldTheirItems).
    const QSet<QComboBox *> filled = {form.ui.oscilloCtrl, form.ui.backupFileType, form.ui.backupSizeLimitUnit,
                                      form.ui.feedbackType};
    // Every other combo box of the form, at any depth, must have no items.
    for (QComboBox *combo : form.window.findChildren<QComboBox *>())
        QVERIFY2(filled.contains(combo) || combo->count() == 0, qPrintable(combo->objectName()));
    QCOMPARE(form.ui.aperiodicListWidget->count(), 0);
    // The recent-projects menu is filled at run time, so it starts with no entries.
    QVERIFY(form.ui.menuOpenRecent->actions().isEmpty());
    // The binding view has no model until the main window sets one.
    QVERIFY(!form.ui.devicesBindingView->model());
}

// Checks fixed minimum and maximum sizes on a shown window, then how a status picture fills its
// box.
void MainFormTest::fixedSizesHold()
{
    const int unlimited = kUnlimited;
    // Each entry is name, minimum, maximum. kUnlimited marks a direction in which the form sets no
    // maximum.
    const QVector<Limits> limits = {
        {"coDecoNetworkButton", {150, 35}, {150, 30}},
        {"openProjectButton", {150, 35}, {unlimited, unlimited}},
        {"controlSpinnerLabel", {27, 27}, {27, 27}},
        {"overviewNetworkStateLabel", {79, 0}, {79, unlimited}},
        {"overviewNetworkFrameTypeLabel", {110, 0}, {110, unlimited}},
        {"overviewNetworkStatusIcon", {25, 25}, {25, 25}},
        {"channel1ActiveIcon", {25, 25}, {25, 25}},
        {"channelActiveLabel", {67, 0}, {67, unlimited}},
        {"channelTxErrorLabel", {55, 0}, {55, unlimited}},
        {"baStatusIcon", {30, 30}, {30, 30}},
        {"sendMediumCmdButton", {60, 28}, {60, 28}},
        {"refreshmentStatusIcon", {25, 25}, {25, 25}},
        {"aperiodicListWidget", {485, 0}, {unlimited, 500}},
        {"resetMsgDataButton", {60, 30}, {60, 30}},
        {"previousMsgReceivedButton", {30, 30}, {30, 30}},
        {"fileEmissionPathButton", {25, 25}, {25, 25}},
        {"fileSendButton", {50, 25}, {50, 25}},
        {"fileEmissionPath", {358, 25}, {358, unlimited}},
        {"fileTransferProgressBar", {445, 0}, {445, unlimited}},
        {"label_3", {25, 25}, {25, 25}},
        {"savePath", {500, 25}, {500, unlimited}},
        {"savePathButton", {25, 25}, {25, 25}},
        {"devicesRefreshButton", {30, 30}, {30, 30}},
    };
    Form form;
    // The window is shown and exposed before the limits are read.
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    // Compared with an empty list, so a failure prints every widget whose limits differ.
    QCOMPARE(limitsNotHeld(form.window, limits), QStringList());
    // Status pictures keep their box whatever the size of their pixmap.
    form.ui.controlStackedWidget->setCurrentWidget(form.ui.stationPage);
    form.ui.projectRightStackedWidget->setCurrentWidget(form.ui.page_4);
    // Retried until the picture is shown, since visibility follows the page change.
    QTRY_VERIFY(form.ui.channel1ActiveIcon->isVisible());
    QCOMPARE(form.ui.channel1ActiveIcon->size(), QSize(25, 25));
    QVERIFY(form.ui.channel1ActiveIcon->hasScaledContents());
    // The pixmap is 48x48 and is scaled into the 25x25 box because scaled contents is on.
    QCOMPARE(form.ui.channel1ActiveIcon->pixmap(Qt::ReturnByValue).size(), QSize(48, 48));
    // The path fields are read-only in the form.
    QVERIFY(form.ui.fileEmissionPath->isReadOnly());
    QVERIFY(form.ui.savePath->isReadOnly());
    QVERIFY(form.ui.fileReceptionDir->isReadOnly());
}

// Checks the size policies that the form sets, in both directions, with their stretch.
void MainFormTest::sizePoliciesFollowTheForm()
{
    using SP = QSizePolicy;
    struct Policy
    {
        const char *name;
        SP::Policy horizontal;
        SP::Policy vertical;
        // Expected horizontal stretch. Vertical stretch must be 0 for every widget listed.
        int horizontalStretch;
    };
    const Policy policies[] = {
        {"designPage", SP::Preferred, SP::Preferred, 0},
        {"networkSubButtonsWidget", SP::Preferred, SP::Preferred, 0},
        {"networkStackedWidget", SP::Preferred, SP::Preferred, 0},
        {"networkWizardButton", SP::Fixed, SP::Fixed, 0},
        {"networkParametersButton", SP::Fixed, SP::Fixed, 0},
        {"openProjectButton", SP::Fixed, SP::Fixed, 0},
        {"buildButton", SP::Fixed, SP::Fixed, 0},
        {"coDecoNetworkButton", SP::Fixed, SP::Fixed, 0},
        {"itemsDLView", SP::Preferred, SP::Preferred, 1},
        {"overviewNetworkFrameTypeLabel", SP::Fixed, SP::Preferred, 0},
        {"overviewNetworkSpeed", SP::Expanding, SP::Fixed, 0},
        {"overviewNetworkStateLabel", SP::Fixed, SP::Preferred, 0},
        {"overviewNetworkStatusIcon", SP::Fixed, SP::Fixed, 0},
        {"overviewNetworkStatusText", SP::Expanding, SP::Preferred, 0},
        {"overviewStation", SP::Expanding, SP::Fixed, 0},
        {"overviewDeviceTypeLabel", SP::Fixed, SP::Preferred, 0},
        {"overviewTemperature", SP::Expanding, SP::Preferred, 0},
        {"overviewChannel1StatusLabel", SP::Preferred, SP::Preferred, 0},
        {"overviewChannel2StatusIcon", SP::Fixed, SP::Fixed, 0},
        {"overviewBusArbiterLabel", SP::Fixed, SP::Preferred, 0},
        {"overviewBusArbiterStatusText", SP::Preferred, SP::Preferred, 0},
        {"mainDTView", SP::Expanding, SP::Preferred, 0},
        {"mainCTView", SP::Expanding, SP::Expanding, 0},
        {"settingsDTView", SP::Preferred, SP::Preferred, 2},
        {"controlStackedWidget", SP::Preferred, SP::Preferred, 0},
        {"errorChannel2SlashLabel", SP::Minimum, SP::Minimum, 0},
        {"dataVarTabWidget", SP::Preferred, SP::Preferred, 0},
        {"hexaVarTableWidget", SP::Preferred, SP::MinimumExpanding, 0},
        {"hexaMsgTableWidget", SP::Preferred, SP::MinimumExpanding, 0},
        {"resetVarDataButton", SP::Fixed, SP::Fixed, 0},
        {"varMnemoCTView", SP::MinimumExpanding, SP::Expanding, 0},
        {"aperiodicListPage", SP::Preferred, SP::MinimumExpanding, 0},
        {"aperiodicListWidget", SP::Preferred, SP::Expanding, 0},
        {"sendMsgDataButton", SP::Fixed, SP::Fixed, 0},
        {"msgMnemoCTView", SP::MinimumExpanding, SP::Expanding, 0},
        {"fileTransferProgressBar", SP::MinimumExpanding, SP::Fixed, 0},
        {"fileEmissionPath", SP::MinimumExpanding, SP::Fixed, 0},
        {"savePath", SP::MinimumExpanding, SP::Fixed, 0},
        {"fileReceptionDir", SP::MinimumExpanding, SP::Fixed, 0},
        {"devicesBindingView", SP::MinimumExpanding, SP::Expanding, 0},
    };
    // Policies are read from a fresh, unshown form.
    Form form;
    for (const Policy &p : policies) {
        auto *widget = form.window.findChild<QWidget *>(p.name);
        // A missing widget fails with its name.
        QVERIFY2(widget, p.name);
        const QSizePolicy policy = widget->sizePolicy();
        // All four values are checked in one condition, and a failure names the widget.
        QVERIFY2(policy.horizontalPolicy() == p.horizontal && policy.verticalPolicy() == p.vertical
                     && policy.horizontalStretch() == p.horizontalStretch && policy.verticalStretch() == 0,
                 p.name);
    }
}

// Checks that each hideable row ends in its own named spacer, so that it can be shrunk when the
// row is hidden.
void MainFormTest::hideableVariableRowSpacersAreMembers()
{
    // The main window hides five rows of the variable panel by hiding their
    // widgets and shrinking the spacer that ends the row.
    Form form;
    const struct
    {
        // The widget whose row is hidden.
        QWidget *value;
        // The spacer that must end that row.
        QSpacerItem *spacer;
    } rows[] = {
        {form.ui.variablePromptness, form.ui.variablePromptnessRowSpacer},
        {form.ui.variableApListEmission, form.ui.variableApListEmissionRowSpacer},
        {form.ui.variableMsgEmission, form.ui.variableMsgEmissionRowSpacer},
        {form.ui.refreshmentStatusIcon, form.ui.refreshmentStatusRowSpacer},
        {form.ui.promptnessStatusIcon, form.ui.promptnessStatusRowSpacer},
    };
    // The panel's layout, searched below for each row's layout.
    auto *panel = form.ui.scrollAreaVariableControl->layout();
    for (const auto &row : rows) {
        QLayout *rowLayout = nullptr;
        // Every layout below the panel is tried. When several hold the widget, the last one found
        // is kept.
        for (QLayout *candidate : panel->findChildren<QLayout *>())
            if (candidate->indexOf(row.value) >= 0)
                rowLayout = candidate;
        // The row widget must sit in some layout of the panel.
        QVERIFY(rowLayout);
        // The spacer must be the row's last item.
        QCOMPARE(rowLayout->indexOf(row.spacer), rowLayout->count() - 1);
        // The spacer starts at 40x20 before the main window shrinks it.
        QCOMPARE(row.spacer->sizeHint(), QSize(40, 20));
    }
}

// Checks the window's own settings and the starting state of the design page's views and buttons.
void MainFormTest::windowViewsAndPageButtonsStartAsTheFormSays()
{
    Form form;
    // The size the form sets, read before the window is ever shown.
    QCOMPARE(form.window.size(), QSize(1347, 882));
    QCOMPARE(form.window.objectName(), QStringLiteral("FS"));
    QCOMPARE(form.window.iconSize(), QSize(32, 32));
    QVERIFY(!form.window.windowIcon().isNull());
    QCOMPARE(form.window.centralWidget(), form.ui.centralWidget);
    QCOMPARE(form.window.statusBar(), form.ui.statusBar);
    // The four network page buttons switch among themselves through auto-exclusivity.
    for (QPushButton *button : {form.ui.networkWizardButton, form.ui.networkProjectButton,
                                form.ui.networkDevicesBindingButton, form.ui.networkParametersButton}) {
        QVERIFY(button->isCheckable());
        QVERIFY(button->autoExclusive());
        // None of them is checked at start.
        QVERIFY(!button->isChecked());
    }
    QVERIFY(!form.ui.designSplitter->childrenCollapsible());
    QCOMPARE(form.ui.designProgressBar->value(), 24);
    // The main view takes drops only, and the item list gives drags only.
    QCOMPARE(form.ui.mainDTView->dragDropMode(), QAbstractItemView::DropOnly);
    QCOMPARE(form.ui.itemsDLView->dragDropMode(), QAbstractItemView::DragOnly);
    QCOMPARE(form.ui.itemsDLView->focusPolicy(), Qt::NoFocus);
    QCOMPARE(form.ui.mainCTView->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(form.ui.settingsDTView->selectionBehavior(), QAbstractItemView::SelectRows);
    // Only this trigger is required; others may be set as well.
    QVERIFY(form.ui.settingsDTView->editTriggers().testFlag(QAbstractItemView::CurrentChanged));

    // A page button shows its page once the main window wires it; the pages
    // are where it will look for them.
    form.ui.networkParametersButton->setChecked(true);
    // Checking one button unchecks the other buttons of its parent through auto-exclusivity.
    QVERIFY(!form.ui.networkProjectButton->isChecked());
}

// One row per kind of source, each with the folder that bare names join to and the least number of
// pictures expected.
void MainFormTest::everyNamedPictureLoads_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("bareFolder");
    // A lower bound on the pictures found, so that patterns matching nothing cannot pass. The web
    // pages expect none.
    QTest::addColumn<int>("atLeast");
    const QStringList code{QStringLiteral("*.cpp"), QStringLiteral("*.h")};
    // The picture script's own renderer names no picture of the program.
    QTest::newRow("form") << sourcesUnder(QStringLiteral("forms"), {QStringLiteral("*.ui")}) << QString() << 30;
    // All code of the workbench except what lies below its resources folder. Bare names are joined
    // to ":/images/images/".
    QTest::newRow("code") << sourcesUnder(QString(), code, QStringLiteral("/workbench/resources/"))
                          << QStringLiteral(":/images/images/") << 40;
    // The style sheets name pictures by full path only.
    QTest::newRow("style sheet") << sourcesUnder(QStringLiteral("resources/css"), {QStringLiteral("*.qss")})
                                 << QString() << 10;
    // Every file of the pages' folder, whatever its type. Bare names are joined to ":/html/", the
    // pages' own folder.
    QTest::newRow("web pages") << sourcesUnder(QStringLiteral("resources/html"), {QStringLiteral("*")})
                               << QStringLiteral(":/html/") << 0;
}

// Every picture that a source names is in the resources, and a name that
// carries a size (name_WxH) has that size.
void MainFormTest::everyNamedPictureLoads()
{
    QFETCH(QStringList, files);
    QFETCH(QString, bareFolder);
    QFETCH(int, atLeast);
    // An empty list means the folder or patterns found nothing.
    QVERIFY(!files.isEmpty());
    // Sorted so that the failure message lists the paths in a stable order.
    QStringList paths = picturesNamedIn(files, bareFolder).values();
    paths.sort();
    // Fewer paths than the lower bound fails and prints those found.
    QVERIFY2(paths.size() >= atLeast, qPrintable(paths.join(' ')));
    // A file named like "icon_16x24.png" must be 16 pixels wide and 24 high.
    static const QRegularExpression sized(QStringLiteral("_(\\d+)x(\\d+)\\.\\w+$"));
    QStringList missing;
    for (const QString &path : paths) {
        // Reads straight from the resource path. errorString says why a read failed.
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) {
            // A failure is recorded and the loop goes on, so one run lists every picture that does
            // not load.
            missing << path + QStringLiteral(": ") + reader.errorString();
            continue;
        }
        // Only pictures that load have their size checked.
        const QRegularExpressionMatch m = sized.match(path);
        if (m.hasMatch())
            QCOMPARE(image.size(), QSize(m.captured(1).toInt(), m.captured(2).toInt()));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
}

// The analysis and option page buttons switch among themselves without a button group.
void MainFormTest::analysisAndOptionPageButtonsAreExclusive()
{
    Form form;
    const QList<QPushButton *> analysisButtons = {
        form.ui.analysisStatisticsButton, form.ui.analysisVisualFipTraceButton, form.ui.analysisMacroMicroButton,
        form.ui.analysisStationsPresenceButton, form.ui.analysisMnemonicsButton, form.ui.analysisParametersButton};
    const QList<QPushButton *> optionButtons = {form.ui.optionGeneralButton, form.ui.optionDesignButton,
                                                form.ui.optionControlButton, form.ui.optionAnalysisButton,
                                                form.ui.optionContactUsButton, form.ui.optionAboutButton};
    // Both lists are checked alike: checkable, auto-exclusive, unchecked, in no group.
    for (QPushButton *button : analysisButtons + optionButtons) {
        QVERIFY2(button->isCheckable() && button->autoExclusive() && !button->isChecked(),
                 qPrintable(button->objectName()));
        // In no group, so exclusivity comes from auto-exclusivity among siblings alone.
        QVERIFY(!button->group());
    }
    for (QPushButton *button : optionButtons) {
        QCOMPARE(button->iconSize(), QSize(0, 0));
        // The option buttons all have a maximum of 65000 in each direction.
        QCOMPARE(button->maximumSize(), QSize(65000, 65000));
        // The first option button stretches in both directions, and the rest are fixed.
        const QSizePolicy::Policy expected =
            button == form.ui.optionGeneralButton ? QSizePolicy::Preferred : QSizePolicy::Fixed;
        QCOMPARE(button->sizePolicy().horizontalPolicy(), expected);
        QCOMPARE(button->sizePolicy().verticalPolicy(), expected);
    }
    // Exclusive through auto-exclusivity alone; clicking the one that is on keeps it on.
    form.ui.analysisMacroMicroButton->click();
    form.ui.analysisMnemonicsButton->click();
    // Clicking the checked button again leaves it checked, since an auto-exclusive button cannot
    // be unchecked by a click.
    form.ui.analysisMnemonicsButton->click();
    // After the clicks exactly one analysis button, the mnemonics one, is checked.
    for (QPushButton *button : analysisButtons)
        QCOMPARE(button->isChecked(), button == form.ui.analysisMnemonicsButton);
    // The capture buttons take no part in it.
    QVERIFY(!form.ui.startStopCapturingButton->isCheckable());
    QVERIFY(!form.ui.openBackupButton->isCheckable());
    QCOMPARE(form.ui.startStopCapturingButton->iconSize(), QSize(16, 16));
    // The backup button shares the open-project icon, shown by the equal cache key.
    QCOMPARE(form.ui.openBackupButton->icon().cacheKey(), form.ui.openProjectButton->icon().cacheKey());
    QCOMPARE(form.ui.analysisProgressBar->value(), 24);
    // Each stack starts on its first page.
    QCOMPARE(form.ui.analysisStackedWidget->currentWidget(), form.ui.analysisStatisticsDetailsPage);
    QCOMPARE(form.ui.optionsStackedWidget->currentWidget(), form.ui.optionGeneralPage);
}

// The four combo boxes the form fills hold their items in order, and start on the first one.
void MainFormTest::comboBoxesHoldTheirItems()
{
    Form form;
    // The texts of a box's items in order.
    auto items = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };
    const QStringList controls = {"All Controls", "ID_DAT", "ID_MSG", "ID_RQ1", "ID_RQ2", "RP_DAT", "RP_DAT_MSG",
                                  "RP_DAT_RQ1", "RP_DAT_RQ2", "RP_DAT_RQ1_MSG", "RP_DAT_RQ2_MSG", "RP_MSG_ACKe",
                                  "RP_MSG_ACKo", "RP_MSG_NOACK", "RP_ACKpe", "RP_ACKpo", "RP_ACKme", "RP_ACKmo",
                                  "RP_RQ1", "RP_RQ2", "RP_FIN"};
    QCOMPARE(items(form.ui.oscilloCtrl), controls);
    // A single position checked by index as well as in the full list.
    QCOMPARE(form.ui.oscilloCtrl->itemText(11), QStringLiteral("RP_MSG_ACKe"));
    QCOMPARE(items(form.ui.backupFileType),
             (QStringList{"Orvigil Event Packets [Debug] (*.pevt)", "Raw FIP Packets (*.praw)",
                          "Zorezi DIR Odoru (*.vtrc)"}));
    QCOMPARE(items(form.ui.backupSizeLimitUnit), (QStringList{"MB", "GB"}));
    QCOMPARE(items(form.ui.feedbackType), (QStringList{"Suggest a feature", "Suggest a service improvement",
                                                       "Report a possible bug", "Something else ..."}));
    // Each filled box starts on its first item.
    for (QComboBox *box : {form.ui.oscilloCtrl, form.ui.backupFileType, form.ui.backupSizeLimitUnit,
                           form.ui.feedbackType})
        QCOMPARE(box->currentIndex(), 0);
    // Filled by the main window, not by the form.
    for (QComboBox *box : {form.ui.backupTimeLimitJValue, form.ui.backupTimeLimitHValue,
                           form.ui.backupTimeLimitMValue, form.ui.backupTimeLimitSValue})
        QCOMPARE(box->count(), 0);
}

// Checks each button group's members and the way pairs of radio buttons switch each other.
void MainFormTest::buttonGroupsPairTheirButtons()
{
    Form form;
    // Each group with the buttons it must hold, in the order they were added.
    const struct
    {
        QButtonGroup *group;
        QList<QAbstractButton *> members;
    } groups[] = {
        {form.ui.buttonGroup_2, {form.ui.localLocation, form.ui.serverLocation}},
        {form.ui.buttonGroup_5, {form.ui.fixedIdPadding, form.ui.presenceIdsPadding}},
        {form.ui.buttonGroup_4, {form.ui.paddingVisibleYes, form.ui.paddingVisibleNo}},
        {form.ui.buttonGroup, {form.ui.backupYes, form.ui.backupNo}},
        {form.ui.buttonGroup_3, {form.ui.backupSizeLimit, form.ui.backupTimeLimit}},
        {form.ui.logErrorsButtonGroup, {form.ui.logErrorsYes, form.ui.logErrorsNo}},
        {form.ui.buttonGroup_6,
         {form.ui.vtrcStatisticalButton, form.ui.vtrcRawFramesAllButton, form.ui.vtrcRawFramesOnChangeButton,
          form.ui.vtrcMnemonicsButton}},
    };
    for (const auto &g : groups) {
        // The groups belong to the window, not to a page.
        QCOMPARE(g.group->parent(), &form.window);
        QVERIFY(g.group->exclusive());
        // buttons() lists members in the order they were added, so order is compared too.
        QCOMPARE(g.group->buttons(), g.members);
        for (QAbstractButton *button : g.members)
            QVERIFY(!button->isChecked());
    }
    // Automatic ids count down from -2 in the order the buttons were added.
    QCOMPARE(form.ui.buttonGroup_6->id(form.ui.vtrcStatisticalButton), -2);
    QCOMPARE(form.ui.buttonGroup_6->id(form.ui.vtrcMnemonicsButton), -5);

    // A pair switches only its partner: grouped pairs through their group,
    // the others through sharing a parent.
    form.ui.backupYes->setChecked(true);
    form.ui.backupSizeLimit->setChecked(true);
    form.ui.backupTimeStampedYes->setChecked(true);
    // The time-stamp pair is in no group. Checking No unchecks Yes only through their shared
    // parent.
    form.ui.backupTimeStampedNo->setChecked(true);
    QVERIFY(!form.ui.backupTimeStampedYes->isChecked());
    // Switching the time-stamp pair leaves the grouped pairs as they were.
    QVERIFY(form.ui.backupYes->isChecked());
    QVERIFY(form.ui.backupSizeLimit->isChecked());
    form.ui.fixedIdPadding->setChecked(true);
    form.ui.paddingVisibleNo->setChecked(true);
    // The auto-detect pair is in no group; checking it leaves the two grouped choices checked.
    form.ui.paddingAutoDetectYes->setChecked(true);
    QVERIFY(form.ui.fixedIdPadding->isChecked() && form.ui.paddingVisibleNo->isChecked());
    form.ui.paddingAutoDetectNo->setChecked(true);
    // Checking No unchecks Yes through their shared parent.
    QVERIFY(!form.ui.paddingAutoDetectYes->isChecked());
    QVERIFY(form.ui.fixedIdPadding->isChecked() && form.ui.paddingVisibleNo->isChecked());
    // Click the second button, then the fourth of the four-button group.
    form.ui.vtrcRawFramesAllButton->click();
    form.ui.vtrcMnemonicsButton->click();
    // The group reports only the last clicked button as checked.
    QCOMPARE(form.ui.buttonGroup_6->checkedButton(), form.ui.vtrcMnemonicsButton);
}

// Checks the input limits of the form's fields, spin boxes and slider, and which parameter widgets
// start disabled.
void MainFormTest::fieldsKeepTheirLimits()
{
    Form form;
    // 32767 is QLineEdit's default, so those three fields have no limit of their own.
    const QVector<QPair<QLineEdit *, int>> lengths = {
        {form.ui.ovIPAddress, 15},          {form.ui.oscilloIdentifier, 6},       {form.ui.paddingIdentifier, 6},
        {form.ui.macroMaxSlicesValue, 3},   {form.ui.backupSizeLimitValue, 3},    {form.ui.macroSamplingPeriodValue, 5},
        {form.ui.memoryUsage, 5},           {form.ui.backupRepository, 32767},    {form.ui.prawFileTarget, 32767},
        {form.ui.vtrcFileTarget, 32767},
    };
    for (const auto &l : lengths)
        QCOMPARE(l.first->maxLength(), l.second);
    // The fields filled from a file or folder dialog are read-only.
    for (QLineEdit *edit : {form.ui.backupRepository, form.ui.prawFileTarget, form.ui.vtrcFileTarget,
                            form.ui.feedbackAttachment})
        QVERIFY2(edit->isReadOnly(), qPrintable(edit->objectName()));
    QVERIFY(!form.ui.paddingIdentifier->isReadOnly());
    QCOMPARE(form.ui.ovPortNumber->minimum(), 0);
    QCOMPARE(form.ui.ovPortNumber->maximum(), 65535);
    // The port starts at its maximum.
    QCOMPARE(form.ui.ovPortNumber->value(), 65535);
    QCOMPARE(form.ui.oscilloDelay->maximum(), 65535);
    QCOMPARE(form.ui.oscilloDelay->value(), 0);
    QSlider *slider = form.ui.depthAnalysisSlider;
    QCOMPARE(slider->orientation(), Qt::Vertical);
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 4);
    QCOMPARE(slider->value(), 1);
    QCOMPARE(slider->pageStep(), 1);
    QCOMPARE(slider->tickInterval(), 1);
    QCOMPARE(slider->tickPosition(), QSlider::TicksBelow);
    // Out of range: the slider clamps 9 to its maximum of 4.
    slider->setValue(9);
    QCOMPARE(slider->value(), 4);
    // Disabled as built: only these two on the parameters page.
    QStringList disabled;
    // Only named widgets that are not Qt's own count.
    for (QWidget *widget : form.ui.analysisParametersPage->findChildren<QWidget *>())
        if (!widget->isEnabled() && !widget->objectName().isEmpty() && !isQtInternal(widget))
            disabled << widget->objectName();
    // Sorted, since findChildren gives no order to compare with.
    disabled.sort();
    // Exactly these two widgets are disabled as built.
    QCOMPARE(disabled, (QStringList{"depthTextEdit", "prawToVtrcCancelButton"}));
}

// The analysis and option pages' size limits, read from an unshown form.
void MainFormTest::analysisWidgetsKeepTheirSizes()
{
    const int unlimited = kUnlimited;
    const QVector<Limits> limits = {
        {"analysisStatisticsButton", {150, 35}, {unlimited, unlimited}},
        {"label", {17, 17}, {17, 17}},
        {"label_4", {17, 0}, {17, 17}},
        {"frameTypeLabel", {100, 0}, {100, unlimited}},
        {"acquInterruptLabel", {160, 0}, {160, unlimited}},
        {"counterIdDat", {75, 0}, {150, unlimited}},
        {"counterRpFin", {0, 0}, {150, unlimited}},
        {"totalFrames", {0, 0}, {unlimited, unlimited}},
        {"totalErrorsLabel", {65, 0}, {65, unlimited}},
        {"varTransOkLabel", {120, 0}, {120, unlimited}},
        {"networkInfosWidget", {290, 0}, {unlimited, unlimited}},
        {"frameCountersWidget", {350, 0}, {unlimited, unlimited}},
        {"vtrcStatisticalButton", {30, 30}, {30, 30}},
        {"vtrcMnemonicsInfo", {210, 0}, {unlimited, unlimited}},
        {"scrollArea", {420, 0}, {unlimited, unlimited}},
        {"fipCyclesLabel", {0, 20}, {unlimited, 20}},
        {"macrocycleATWidget", {200, 0}, {200, unlimited}},
        {"presenceTableWidget", {0, 0}, {550, 550}},
        {"mnemosGraphsALWidget", {120, 0}, {unlimited, unlimited}},
        {"mnemosGraphsFileTypeButton", {20, 30}, {20, 30}},
        {"infoBackupButton", {23, 23}, {23, 23}},
        {"ovLocationLabel", {116, 23}, {unlimited, unlimited}},
        {"ovIPAddress", {150, 25}, {150, unlimited}},
        {"idDatColor", {20, 20}, {20, 20}},
        {"idDatLabel", {110, 0}, {100, 65000}},
        {"rpFinLabel", {110, 0}, {110, unlimited}},
        {"backupFileType", {300, 25}, {300, unlimited}},
        {"backupRepositoryButton", {25, 25}, {25, 25}},
        {"depthAnalysisSlider", {0, 50}, {unlimited, 100}},
        {"depthTextEdit", {450, 100}, {450, 100}},
        {"prawToVtrcSpinnelLabel", {30, 30}, {30, 30}},
        {"optionGeneralButton", {150, 35}, {65000, 65000}},
        {"restoreButton", {150, 25}, {150, 25}},
        {"feedbackName", {0, 25}, {200, unlimited}},
        {"feedbackAttachment", {0, 25}, {358, unlimited}},
        {"feedbackBrowseButton", {25, 25}, {30, 30}},
        {"feedbackComments", {0, 0}, {550, unlimited}},
        {"aboutAppIcon", {64, 64}, {64, 64}},
    };
    Form form;
    QCOMPARE(limitsNotHeld(form.window, limits), QStringList());
    // The sixteen colour captions share one small font.
    for (QLabel *caption : {form.ui.idDatLabel, form.ui.rpMsgNoAckLabel, form.ui.rpFinLabel})
        QCOMPARE(caption->font().pointSize(), 7);
    // The graphs frame takes a horizontal stretch of 10.
    QCOMPARE(form.ui.mnemosGraphsFrame->sizePolicy().horizontalStretch(), 10);
    QCOMPARE(form.ui.vtrcStatisticalInfo->sizePolicy().verticalStretch(), 1);
    // Legend pictures are scaled into their 17-pixel boxes.
    QVERIFY(form.ui.label_13->hasScaledContents());
    // The 52x52 pixmap is scaled into its 17-pixel box.
    QCOMPARE(form.ui.label_13->pixmap(Qt::ReturnByValue).size(), QSize(52, 52));
}

// Checks how the analysis views, lists, splitters and grids are set up as built.
void MainFormTest::analysisViewsAreSetUp()
{
    Form form;
    QTableView *trace = form.ui.mainATView;
    // The trace view's edit triggers, compared as the integer value of their flags.
    QCOMPARE(int(trace->editTriggers()), 13);
    QCOMPARE(trace->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!trace->showGrid());
    QVERIFY(trace->verticalHeader()->isHidden());
    // Rows are 18 pixels high and cannot be made smaller.
    QCOMPARE(trace->verticalHeader()->defaultSectionSize(), 18);
    QCOMPARE(trace->verticalHeader()->minimumSectionSize(), 18);
    QCOMPARE(trace->horizontalHeader()->defaultSectionSize(), 100);
    QCOMPARE(trace->horizontalHeader()->minimumSectionSize(), 30);
    // The last column stretches to the view's width.
    QVERIFY(trace->horizontalHeader()->stretchLastSection());
    // The second item of that layout takes a stretch of 1.
    QCOMPARE(form.ui.verticalLayout_49->stretch(1), 1);
    QCOMPARE(form.ui.detailsTraceSplitter->handleWidth(), 8);
    QCOMPARE(form.ui.detailsStatisticsSplitter->handleWidth(), 5);
    // The statistics splitter lets its children collapse.
    QVERIFY(form.ui.detailsStatisticsSplitter->childrenCollapsible());
    QVERIFY(form.ui.transactionATView->alternatingRowColors());
    QCOMPARE(form.ui.transactionATView->header()->minimumSectionSize(), 30);

    QTreeWidget *cycles = form.ui.macrocycleATWidget;
    QVERIFY(cycles->isHeaderHidden());
    QCOMPARE(cycles->columnCount(), 1);
    // The hidden header still carries the text "1".
    QCOMPARE(cycles->headerItem()->text(0), QStringLiteral("1"));
    QVERIFY(cycles->uniformRowHeights());
    QCOMPARE(form.ui.mnemosATView->editTriggers(),
             QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                 | QAbstractItemView::EditKeyPressed);
    QListWidget *list = form.ui.mnemosGraphsALWidget;
    // Items can be reordered by dragging within the list.
    QCOMPARE(list->dragDropMode(), QAbstractItemView::InternalMove);
    QCOMPARE(list->defaultDropAction(), Qt::CopyAction);
    QCOMPARE(list->spacing(), 3);
    QCOMPARE(form.ui.mnemosGraphsFileTypeButton->iconSize(), QSize(10, 8));
    QCOMPARE(form.ui.mnemoAreaSplitter->orientation(), Qt::Vertical);
    QCOMPARE(form.ui.mnemosGraphsSplitter->orientation(), Qt::Horizontal);
    // The macrocycle page leaves column 0 of its grid empty.
    auto *grid = qobject_cast<QGridLayout *>(form.ui.analysisMacroMicrocyclesPage->layout());
    QVERIFY(grid);
    QCOMPARE(grid->count(), 1);
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
    // Its only item sits at row 0, column 1, one cell large, leaving column 0 empty.
    QCOMPARE((QVector<int>{row, column, rowSpan, columnSpan}), (QVector<int>{0, 1, 1, 1}));
    auto *content = qobject_cast<QGridLayout *>(form.ui.scrollAreaMacroMicrocycles->layout());
    // The scroll area's contents grid also holds exactly one item.
    QVERIFY(content && content->count() == 1);
    content->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
    // That item sits at row 1, column 1, and spans two columns.
    QCOMPARE((QVector<int>{row, column, rowSpan, columnSpan}), (QVector<int>{1, 1, 1, 2}));
    // The single item is the statistics layout itself.
    QCOMPARE(content->itemAt(0)->layout(), form.ui.statisticsLayout);
    // The statistics layout never shrinks below its minimum size.
    QCOMPARE(form.ui.statisticsLayout->sizeConstraint(), QLayout::SetMinimumSize);
}

// Checks the presence grid's cells and headers and the network gauges.
void MainFormTest::presenceGridAndGauges()
{
    Form form;
    QTableWidget *grid = form.ui.presenceTableWidget;
    QCOMPARE(grid->rowCount(), 16);
    QCOMPARE(grid->columnCount(), 16);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(grid->horizontalHeader()->isHidden() && grid->verticalHeader()->isHidden());
    // Header digits by index, so header i reads "0" plus digit i across and digit i plus "0" down.
    const char *const digits = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        // For example, i = 10 gives "0A" across and "A0" down.
        QCOMPARE(grid->horizontalHeaderItem(i)->text(), QString(QChar('0')) + QChar(digits[i]));
        QCOMPARE(grid->verticalHeaderItem(i)->text(), QString(QChar(digits[i])) + QChar('0'));
        // Each cell of the presence grid is 30 by 30 pixels.
        QCOMPARE(grid->columnWidth(i), 30);
        QCOMPARE(grid->rowHeight(i), 30);
        // The grid starts with no items anywhere.
        for (int j = 0; j < 16; ++j)
            QVERIFY(!grid->item(i, j));
    }
    // The traffic gauge shows its value with a percent sign; the others keep
    // the toolkit's percentage.
    QProgressBar *traffic = form.ui.netTrafficRate;
    // A value of 37 must read "37%".
    traffic->setValue(37);
    QCOMPARE(traffic->text(), QStringLiteral("37%"));
    for (QProgressBar *gauge : {form.ui.netFipVarRate, form.ui.netFipMsgRate, form.ui.netFipAperListRate,
                                form.ui.netErrorRate}) {
        QCOMPARE(gauge->value(), 0);
        // "%p%" is Qt's default format, the toolkit's percentage.
        QCOMPARE(gauge->format(), QStringLiteral("%p%"));
    }
}

// Each web view carries the URL it will load and has loaded nothing while the form is built.
void MainFormTest::webViewsWaitForTheirFirstShow()
{
    Form form;
    // Each view with the URL it must start with.
    const QVector<QPair<QWidget *, QString>> views = {
        {form.ui.webView, "about:blank"},
        {form.ui.webView1, "qrc:/html/mnemograph.html"},
        {form.ui.aboutAppCreditsWebView, "qrc:/html/credits.html"},
    };
    for (const auto &v : views) {
        // The start URL is read as the property "startUrl", which the test expects on each view.
        QCOMPARE(v.first->property("startUrl").toUrl(), QUrl(v.second));
        // Nothing is loaded while the form is built.
        QVERIFY(v.first->property("url").toUrl().isEmpty());
    }
    // Both chart views start at a zoom of 1.
    QCOMPARE(form.ui.webView->property("zoomFactor").toReal(), 1.0);
    QCOMPARE(form.ui.webView1->property("zoomFactor").toReal(), 1.0);
}

// Counts the generated header's member declarations by class.
void MainFormTest::membersFollowTheClassTable()
{
    // Members of Ui_FS by class as the form's class table lists them; the
    // declarations of the generated header are the record itself.
    QFile header(QStringLiteral(FORM_HEADER_FILE));
    // The header is the generated one the form is compiled from.
    QVERIFY(header.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(header.readAll());
    // Only the text between the class line and setupUi is searched, so only member declarations
    // are counted.
    const int begin = text.indexOf(QLatin1String("class Ui_FS"));
    const int end = text.indexOf(QLatin1String("void setupUi"), begin);
    QVERIFY(begin >= 0 && end > begin);
    // Matches lines like "    QLabel *caption;": four spaces, a class, a pointer, a name and a
    // semicolon.
    static const QRegularExpression member(QStringLiteral("^    (\\w+) \\*\\w+;$"),
                                           QRegularExpression::MultilineOption);
    QMap<QString, int> counts;
    int total = 0;
    // total counts every match, so the sum is checked as well as each class.
    for (auto it = member.globalMatch(text.mid(begin, end - begin)); it.hasNext(); ++total)
        ++counts[it.next().captured(1)];
    QMap<QString, int> expected = {
        {"QLabel", 437},       {"QHBoxLayout", 255},  {"QSpacerItem", 247},     {"QWidget", 116},
        {"QPushButton", 83},   {"QVBoxLayout", 78},   {"QGridLayout", 66},      {"QAction", 30},
        {"QRadioButton", 20},  {"QScrollArea", 19},   {"QLineEdit", 18},        {"QComboBox", 18},
        {"QStackedWidget", 11}, {"QProgressBar", 8},  {"QTreeView", 7},         {"QSplitter", 7},
        {"QMenu", 7},          {"QButtonGroup", 7},   {"QFrame", 4},            {"QWebView", 3},
        {"QToolButton", 3},    {"TableWidgetWithPaste", 2}, {"QTableView", 2}, {"QTabWidget", 2},
        {"QSpinBox", 2},       {"QListWidget", 2},    {"QTreeWidget", 1},       {"QTextEdit", 1},
        {"QTableWidget", 1},   {"QStatusBar", 1},     {"QSlider", 1},           {"QPlainTextEdit", 1},
        {"QMenuBar", 1},       {"QListView", 1},      {"DesignDropAreaWidget", 1},
    };
    // The two hex grids stand in as plain table widgets until the paste table exists.
    QString gridClass;
    for (const auto &o : MainFormContract::objects())
        if (o.name == QLatin1String("hexaVarTableWidget"))
            gridClass = o.className;
    // When the contract gives QTableWidget for the hex grid, the two paste-table entries move into
    // the QTableWidget count, 1 + 2 = 3.
    if (gridClass == QLatin1String("QTableWidget"))
        expected["QTableWidget"] += expected.take("TableWidgetWithPaste");
    // Every member declaration, whatever its class.
    QCOMPARE(total, 1463);
    // The per-class counts must equal the table exactly, so an unlisted class also fails.
    QCOMPARE(counts, expected);
}

// Checks the style sheet's size, then shows it on every page and expects no parse warning.
void MainFormTest::styleSheetParsesWithoutAWarning()
{
    // One rule a block, as many as the look is made of.
    QFile sheet(QStringLiteral(":/css/style.qss"));
    QVERIFY(sheet.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(sheet.readAll());
    // 137 opening and 137 closing braces, one pair for each rule.
    QCOMPARE(text.count('{'), 137);
    QCOMPARE(text.count('}'), 137);
    // The sheet must not name this picture.
    QVERIFY(!text.contains(QLatin1String("none.jpg")));

    // Qt parses a sheet when it first styles a widget and says so when it
    // cannot; every page is shown once so that every widget is styled.
    g_messages.clear();
    {
        Form form;
        QVERIFY(applyStyleSheet(form.window));
        form.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        // Every page of every stacked widget is made current once, so each widget on it gets
        // styled.
        for (QStackedWidget *stack : form.window.findChildren<QStackedWidget *>())
            for (int i = 0; i < stack->count(); ++i) {
                stack->setCurrentIndex(i);
                // Lets each page change take effect before the next one.
                QCoreApplication::processEvents();
            }
        // A grab paints every visible widget with the sheet.
        QVERIFY(!form.window.grab().isNull());
    }
    // Messages from destroying the form count too, since the block ends before the check.
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
}

// Checks a few pixel colours that the sheet gives to action buttons, and that the look follows the
// button's name.
void MainFormTest::styleSheetColoursTheActionButtons()
{
    Form form;
    // The sheet is applied and the window shown before any button is grabbed.
    QVERIFY(applyStyleSheet(form.window));
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    // Away from the centred text, a flat action button shows its background.
    auto background = [](QWidget *button) {
        const QImage image = button->grab().toImage();
        // name() gives "#rrggbb" in lower case.
        return image.pixelColor(3, image.height() / 2).name();
    };
    QCOMPARE(background(form.ui.buildButton), QStringLiteral("#4283de"));
    // The cancel button starts disabled, so it shows the disabled colour.
    QVERIFY(!form.ui.prawToVtrcCancelButton->isEnabled());
    QCOMPARE(background(form.ui.prawToVtrcCancelButton), QStringLiteral("#d3d3d3"));
    form.ui.buildButton->setEnabled(false);
    // Disabling the build button switches it to the same disabled colour.
    QCOMPARE(background(form.ui.buildButton), QStringLiteral("#d3d3d3"));
    // The sheet finds its widgets by name: under another name the button
    // loses its look.
    form.ui.buildButton->setEnabled(true);
    // Renaming alone changes nothing that is already drawn.
    form.ui.buildButton->setObjectName(QStringLiteral("renamedButton"));
    form.ui.buildButton->style()->unpolish(form.ui.buildButton);
    // Unpolishing and polishing makes the style apply the sheet again, now under the new name.
    form.ui.buildButton->style()->polish(form.ui.buildButton);
    // Under the new name the button must lose the blue it showed before.
    QVERIFY(background(form.ui.buildButton) != QStringLiteral("#4283de"));
}

// Saves one styled picture per page, reached by choosing pages in order from the top-level stack
// down.
void MainFormTest::screenshotOfEveryPage()
{
    // Each shot selects pages on its way down from the top-level stack.
    struct Shot
    {
        // The file name without folder or extension.
        const char *file;
        // Each step names a stack or tab widget and the page to make current in it.
        QVector<QPair<const char *, const char *>> path; // stack, page
    };
    const QVector<Shot> shots = {
        {"design_project", {}},
        {"design_wizard", {{"networkStackedWidget", "networkWizardPage"}}},
        {"design_devices_binding", {{"networkStackedWidget", "networkDevicesBindingPage"}}},
        {"design_parameters", {{"networkStackedWidget", "networkParametersPage"}}},
        {"design_drop_page", {{"designStackedWidget", "newProjectPage"}}},
        {"design_control_tree_page", {{"designStackedWidget", "controlTreePage"}}},
        {"design_network_view", {{"projectCentralStackedWidget", "page_2"}}},
        {"controller_no_info", {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "noInfoPage"}}},
        {"controller_network", {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "networkPage"}}},
        {"controller_station", {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "stationPage"}}},
        {"controller_variable_raw",
         {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "variablePage"}}},
        {"controller_variable_mnemonics_none",
         {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "variablePage"},
          {"dataVarTabWidget", "varMnemoTab"}}},
        {"controller_variable_mnemonics",
         {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "variablePage"},
          {"dataVarTabWidget", "varMnemoTab"}, {"varMnemoStackedWidget", "varMnemoPage"}}},
        {"controller_aperiodic_list",
         {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "aperiodicListPage"}}},
        {"controller_message", {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "messagePage"}}},
        {"controller_message_mnemonics",
         {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "messagePage"},
          {"dataMsgTabWidget", "msgMnemoTab"}, {"msgMnemoStackedWidget", "msgMnemoPage"}}},
        {"controller_message_file",
         {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "messagePage"},
          {"msgStackedWidget", "fileMsgPage"}}},
        {"controller_mnemonic",
         {{"projectRightStackedWidget", "page_4"}, {"controlStackedWidget", "mnemonicPage"}}},
        {"control_page", {{"mainStackedWidget", "controlPage"}}},
        {"analysis_statistics", {{"mainStackedWidget", "analysisPage"}}},
        {"analysis_trace", {{"mainStackedWidget", "analysisPage"}, {"analysisStackedWidget", "analysisVisualFipTracePage"}}},
        {"analysis_cycles",
         {{"mainStackedWidget", "analysisPage"}, {"analysisStackedWidget", "analysisMacroMicrocyclesPage"}}},
        {"analysis_presence",
         {{"mainStackedWidget", "analysisPage"}, {"analysisStackedWidget", "analysisStationsPresencePage"}}},
        {"analysis_mnemonics", {{"mainStackedWidget", "analysisPage"}, {"analysisStackedWidget", "analysisMnemonicsPage"}}},
        {"analysis_parameters",
         {{"mainStackedWidget", "analysisPage"}, {"analysisStackedWidget", "analysisParametersPage"}}},
        {"options_general", {{"mainStackedWidget", "optionsPage"}}},
        {"options_design", {{"mainStackedWidget", "optionsPage"}, {"optionsStackedWidget", "optionDesignPage"}}},
        {"options_control", {{"mainStackedWidget", "optionsPage"}, {"optionsStackedWidget", "optionControlPage"}}},
        {"options_analysis", {{"mainStackedWidget", "optionsPage"}, {"optionsStackedWidget", "optionAnalysisPage"}}},
        {"options_feedback", {{"mainStackedWidget", "optionsPage"}, {"optionsStackedWidget", "optionFeedbackPage"}}},
        {"options_about", {{"mainStackedWidget", "optionsPage"}, {"optionsStackedWidget", "optionAboutPage"}}},
    };
    const QString dir = QStringLiteral(SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(dir));
    // Cleared so that only messages from the shots count.
    g_messages.clear();
    for (const Shot &shot : shots) {
        // A fresh form for each shot, so pages chosen for one shot do not carry over into the
        // next.
        Form form;
        QVERIFY(applyStyleSheet(form.window));
        // The page that must be visible before the grab. An empty path leaves it at the design
        // page.
        QWidget *last = form.ui.designPage;
        for (const auto &step : shot.path) {
            QObject *stack = form.object(QString::fromLatin1(step.first));
            auto *page = form.window.findChild<QWidget *>(QString::fromLatin1(step.second));
            // A stack or page that is missing fails with no shot saved.
            QVERIFY(stack && page);
            // A step is applied only to a stacked widget or a tab widget. Its page still becomes
            // the one waited for.
            if (auto *s = qobject_cast<QStackedWidget *>(stack))
                s->setCurrentWidget(page);
            else if (auto *t = qobject_cast<QTabWidget *>(stack))
                t->setCurrentWidget(page);
            last = page;
        }
        form.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        // Retried until the chosen page is visible, and a failure names the shot.
        QTRY_VERIFY2(last->isVisible(), shot.file);
        // For example SCREENSHOT_DIR "/analysis_trace.png".
        const QString file = dir + '/' + QString::fromLatin1(shot.file) + QStringLiteral(".png");
        // A failed save names the file.
        QVERIFY2(form.window.grab().save(file), qPrintable(file));
    }
    // Any warning from building, styling or showing any of the shots fails the test.
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
}

// Creates the application and runs every private slot in declaration order.
QTEST_MAIN(MainFormTest)
#include "tst_mainform.moc"
