// Every page of the window at its default size, with its style sheet, the
// program's font and an example project open: no shown label, button, header
// section or tab has less room than its text needs or shows only part of it,
// at the top of a page and scrolled to its end, the design tree shows its
// item names whole, and no page scrolls sideways. A picture of each page goes
// to the build folder for a person to look at.
#include "programfont.h"
#include "testwindow.h"
#include "textroom.h"

#include "maindtmodel.h"
#include "mainatmodel.h"
#include "mnemoatmodel.h"
#include "ui_FS.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTreeView>

#include <functional>
#include <limits>

namespace {

const QString kExample = QStringLiteral(FERROSCOPE_EXAMPLES_DIR "/2sta_worldfip_1M.tovren");

// The tree items of the first column that the view shows, cut where the
// column is narrower than the item asks of its delegate.
QStringList cutTreeItems(QTreeView* view)
{
    QStringList cuts;
    QModelIndex index = view->indexAt(QPoint(1, 1));
    for (; index.isValid(); index = view->indexBelow(index)) {
        const QRect rect = view->visualRect(index);
        if (rect.top() >= view->viewport()->height())
            break;
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = rect;
        option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
        option.features |= QStyleOptionViewItem::HasDisplay;
        const int needed = view->itemDelegate(index)->sizeHint(option, index).width();
        // The column ends at the viewport's right edge at the latest.
        const int room = std::min(rect.right(), view->viewport()->width() - 1) - rect.left() + 1;
        if (room < needed)
            cuts << QStringLiteral("%1 \"%2\": %3 < %4")
                        .arg(view->objectName(), index.data().toString())
                        .arg(room)
                        .arg(needed);
    }
    return cuts;
}


// The cells of the rows in sight, under `parent` and its expanded rows,
// whose text is wider than the room the style gives it in the cell (its
// item padding, icon and text margins taken off). A column scrolled out of
// sight across counts too: the user scrolls to it.
QStringList cutCells(QAbstractItemView* view, QHeaderView* header, const QModelIndex& parent = QModelIndex())
{
    QStringList cuts;
    const QAbstractItemModel* model = view->model();
    const int textMargin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const QRect rect = view->visualRect(index);
            if (header->isSectionHidden(column) || rect.isEmpty() || rect.bottom() < 0 ||
                rect.top() >= view->viewport()->height())
                continue;
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.rect = rect;
            option.text = index.data().toString();
            option.features |= QStyleOptionViewItem::HasDisplay;
            if (!index.data(Qt::DecorationRole).isNull()) {
                option.features |= QStyleOptionViewItem::HasDecoration;
                const int side = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
                option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(side, side);
            }
            const int room =
                view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view).width() - 2 * textMargin;
            const int needed = view->fontMetrics().horizontalAdvance(option.text);
            if (room < needed)
                cuts << QStringLiteral("%1 \"%2\": %3 < %4").arg(view->objectName(), option.text).arg(room).arg(needed);
        }
        const QModelIndex first = model->index(row, 0, parent);
        if (model->hasChildren(first))
            cuts << cutCells(view, header, first);
    }
    return cuts;
}


struct Page
{
    const char* name;
    std::function<void(FS&)> show;
};

void designProject(FS& fs)
{
    fs.designToolButton->click();
    fs.ui->networkProjectButton->click();
}

// An item controller panel, as a connected network shows it beside the
// control tree.
void controller(FS& fs, QWidget* panel)
{
    designProject(fs);
    fs.ui->designStackedWidget->setCurrentWidget(fs.ui->designTreePage);
    fs.ui->projectCentralStackedWidget->setCurrentWidget(fs.ui->page_2);
    fs.ui->projectRightStackedWidget->setCurrentWidget(fs.ui->page_4);
    fs.ui->itemControllerPanelWidget->show();
    fs.ui->controlStackedWidget->setCurrentWidget(panel);
}

// A page of a sub-page bar: its left button, then its own button.
std::function<void(FS&)> subPage(QToolButton* FS::*left, QPushButton* Ui_FS::*button)
{
    return [left, button](FS& fs) {
        (fs.*left)->click();
        (fs.ui->*button)->click();
    };
}

std::function<void(FS&)> panel(QWidget* Ui_FS::*page, QTabWidget* Ui_FS::*tabs = nullptr, QWidget* Ui_FS::*tab = nullptr)
{
    return [page, tabs, tab](FS& fs) {
        controller(fs, fs.ui->*page);
        if (tabs)
            (fs.ui->*tabs)->setCurrentWidget(fs.ui->*tab);
    };
}

QVector<Page> pages()
{
    using U = Ui_FS;
    return {
        {"design_tree", designProject},
        {"design_parameters", subPage(&FS::designToolButton, &U::networkParametersButton)},
        {"controller_network", panel(&U::networkPage)},
        {"controller_station", panel(&U::stationPage)},
        {"controller_variable", panel(&U::variablePage)},
        {"controller_variable_mnemonics", panel(&U::variablePage, &U::dataVarTabWidget, &U::varMnemoTab)},
        {"controller_aperiodic_list", panel(&U::aperiodicListPage)},
        {"controller_message", panel(&U::messagePage)},
        {"controller_message_mnemonics", panel(&U::messagePage, &U::dataMsgTabWidget, &U::msgMnemoTab)},
        {"controller_message_file",
         [](FS& fs) {
             controller(fs, fs.ui->messagePage);
             fs.ui->msgStackedWidget->setCurrentWidget(fs.ui->fileMsgPage);
         }},
        {"controller_mnemonic", panel(&U::mnemonicPage)},
        {"analysis_statistics", subPage(&FS::analysisToolButton, &U::analysisStatisticsButton)},
        {"analysis_trace", subPage(&FS::analysisToolButton, &U::analysisVisualFipTraceButton)},
        {"analysis_cycles", subPage(&FS::analysisToolButton, &U::analysisMacroMicroButton)},
        {"analysis_presence", subPage(&FS::analysisToolButton, &U::analysisStationsPresenceButton)},
        {"analysis_mnemonics", subPage(&FS::analysisToolButton, &U::analysisMnemonicsButton)},
        {"analysis_parameters", subPage(&FS::analysisToolButton, &U::analysisParametersButton)},
        {"options_general", subPage(&FS::optionsToolButton, &U::optionGeneralButton)},
        {"options_feedback", subPage(&FS::optionsToolButton, &U::optionContactUsButton)},
        {"options_about", subPage(&FS::optionsToolButton, &U::optionAboutButton)},
    };
}

} // namespace

class TestFSTextRoom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPageShowsItsTextsWhole_data();
    void everyPageShowsItsTextsWhole();
    void statisticsPageNeedsNoSidewaysScrolling();
    void controllerNeedsNoSidewaysScrollingOnceConnected();
    void accentBorderFramesTheWholeWindow();
    void tablesShowLongCapturesWhole();

private:
    std::unique_ptr<TestWindow> window;
};

void TestFSTextRoom::initTestCase()
{
    // The program's font, set before the window is made, as the program does.
    QApplication::setFont(workbenchFont());
    window = std::make_unique<TestWindow>();
    FS& fs = *window->fs;
    // Opened once the window shows, as the program opens a project it is given.
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    QVERIFY(fs.loadFileProject(kExample));
    QVERIFY(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR "/pages")));
}

void TestFSTextRoom::everyPageShowsItsTextsWhole_data()
{
    QTest::addColumn<int>("page");
    const QVector<Page> all = pages();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all.at(i).name) << i;
}

void TestFSTextRoom::everyPageShowsItsTextsWhole()
{
    QFETCH(int, page);
    FS& fs = *window->fs;
    const Page shown = pages().at(page);
    shown.show(fs);
    QTRY_VERIFY(fs.ui->mainStackedWidget->currentWidget()->isVisible());
    const auto faults = [&fs] {
        QStringList cuts = textroom::cutTexts(&fs) + textroom::scrollingSideways(&fs);
        if (textroom::onScreen(fs.ui->mainDTView))
            cuts << cutTreeItems(fs.ui->mainDTView);
        return cuts;
    };
    // A width asked for inside a page travels up to the window one posted
    // layout pass a level: the page is judged once they have run.
    (void)QTest::qWaitFor([&faults] { return faults().isEmpty(); }, 5000);
    const QString file = QStringLiteral(SCREENSHOT_DIR "/pages/") + QLatin1String(shown.name) + ".png";
    QVERIFY2(fs.grab().save(file), qPrintable(file));
    QStringList cuts = faults();
    // The texts further down a page, once it is scrolled to its end.
    for (QScrollArea* area : fs.findChildren<QScrollArea*>()) {
        QScrollBar* down = area->verticalScrollBar();
        if (!textroom::onScreen(area) || !down->isVisible())
            continue;
        down->setValue(down->maximum());
        const QString end = QStringLiteral(SCREENSHOT_DIR "/pages/") + QLatin1String(shown.name) + "_end.png";
        QVERIFY2(fs.grab().save(end), qPrintable(end));
        cuts << faults();
        down->setValue(0);
    }
    cuts.removeDuplicates();
    QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QLatin1Char('\n'))));
}

// The statistics page shows its panels without scrolling sideways in a
// window narrower than the 1366 pixels of a common laptop screen.
void TestFSTextRoom::statisticsPageNeedsNoSidewaysScrolling()
{
    FS& fs = *window->fs;
    QVERIFY(fs.width() <= 1366);
    fs.analysisToolButton->click();
    fs.ui->analysisStatisticsButton->click();
    QTRY_VERIFY(fs.ui->scrollArea_8->isVisible());
    QCoreApplication::sendPostedEvents();
    QVERIFY(!fs.ui->scrollArea_8->horizontalScrollBar()->isVisible());
    // Every panel lies inside the page, none beyond its right edge.
    QWidget* viewport = fs.ui->scrollArea_8->viewport();
    for (QWidget* panel : {fs.ui->networkInfosWidget, fs.ui->scanErrorsWidget, fs.ui->frameCountersWidget,
                           fs.ui->transactionsWidget, fs.ui->networkRatioWidget}) {
        const QRect inViewport(panel->mapTo(viewport, QPoint(0, 0)), panel->size());
        QVERIFY2(inViewport.right() < viewport->width(), qPrintable(panel->objectName()));
    }
}

// What keeps a shown controller page from showing whole: a scroll area that
// scrolls sideways or reaches beyond the room the window gives the page,
// texts with less room than they need, and cells of the control tree and of
// the page's Mnemonic table narrower than their texts.
namespace {
QStringList controllerPageFaults(FS& fs)
{
    QStringList faults;
    QStackedWidget* stack = fs.ui->controlStackedWidget;
    const QRect room(stack->mapTo(&fs, QPoint(0, 0)), stack->size());
    for (QScrollArea* area : stack->currentWidget()->findChildren<QScrollArea*>()) {
        if (!area->isVisible())
            continue;
        if (area->horizontalScrollBar()->isVisible())
            faults << area->objectName() + QStringLiteral(" scrolls sideways");
        const QRect inWindow(area->mapTo(&fs, QPoint(0, 0)), area->size());
        if (!room.contains(inWindow) || !fs.rect().contains(room))
            faults << area->objectName() + QStringLiteral(" reaches beyond the window");
    }
    faults << cutCells(fs.ui->mainCTView, fs.ui->mainCTView->header());
    for (QTreeView* mnemonics : {fs.ui->varMnemoCTView, fs.ui->msgMnemoCTView})
        if (mnemonics->isVisible())
            faults << cutCells(mnemonics, mnemonics->header());
    return faults + textroom::cutTexts(stack->currentWidget());
}
} // namespace

// Connected to the simulated boards, the item controller beside the control
// tree shows the page of every item of the example, its texts whole, without
// scrolling sideways.
void TestFSTextRoom::controllerNeedsNoSidewaysScrollingOnceConnected()
{
    FS& fs = *window->fs;
    designProject(fs);
    fs.onAutoBindDevicesClicked();
    fs.ui->coDecoNetworkButton->click();
    QVERIFY(fs.networkConnected);
    QTreeView* tree = fs.ui->mainCTView;
    QTRY_VERIFY(tree->isVisible() && fs.ui->itemControllerPanelWidget->isVisible());
    tree->expandAll();
    QStringList faults;
    QSet<QWidget*> pagesSeen;
    for (QModelIndex item = tree->model()->index(0, 0); item.isValid(); item = tree->indexBelow(item)) {
        tree->setCurrentIndex(item);
        // The page's width travels up to the splitter one layout pass a level.
        (void)QTest::qWaitFor([&fs] { return controllerPageFaults(fs).isEmpty(); }, 5000);
        for (const QString& fault : controllerPageFaults(fs))
            faults << item.data().toString() + QStringLiteral(": ") + fault;
        QWidget* page = fs.ui->controlStackedWidget->currentWidget();
        if (!pagesSeen.contains(page)) {
            pagesSeen.insert(page);
            const QString file = QStringLiteral(SCREENSHOT_DIR "/pages/connected_") + page->objectName() + ".png";
            QVERIFY2(fs.grab().save(file), qPrintable(file));
        }
    }
    fs.ui->coDecoNetworkButton->click();
    QVERIFY(pagesSeen.size() >= 4);
    faults.removeDuplicates();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The window's 5-pixel accent border shows whole along its four edges, under
// the left dock, which runs down to the bottom, too.
void TestFSTextRoom::accentBorderFramesTheWholeWindow()
{
    FS& fs = *window->fs;
    QTRY_VERIFY(fs.leftDockWidget->isVisible());
    const QImage shot = fs.grab().toImage();
    const QColor accent(0x42, 0x83, 0xde);
    const int w = shot.width();
    const int h = shot.height();
    QStringList elsewhere;
    const auto check = [&](int x, int y) {
        if (shot.pixelColor(x, y) != accent)
            elsewhere << QStringLiteral("%1,%2 %3").arg(x).arg(y).arg(shot.pixelColor(x, y).name());
    };
    for (int depth = 0; depth < 5; ++depth) {
        for (int x = 0; x < w; ++x) {
            check(x, depth);
            check(x, h - 1 - depth);
        }
        for (int y = 0; y < h; ++y) {
            check(depth, y);
            check(w - 1 - depth, y);
        }
    }
    QVERIFY2(elsewhere.isEmpty(), qPrintable(QStringLiteral("%1 pixels, first %2")
                                                  .arg(elsewhere.size())
                                                  .arg(elsewhere.mid(0, 5).join(QStringLiteral("; ")))));
}

namespace {

// A trace line as the trace writer puts it down: 22 tab-separated fields.
QByteArray traceLine(quint64 number, quint64 tick)
{
    const quint64 first = Q_UINT64_C(1700000000123456);
    QVector<QString> fields(22);
    fields[1] = QLocale(QLocale::French).toString(number);
    fields[2] = QStringLiteral("+ 03:25:45.123 456 s");  // three hours and more into the capture
    fields[3] = QString::number(tick - first);
    fields[4] = QStringLiteral("[2023-11-15] 01:39:05.246 912");
    fields[5] = QString::number(tick);
    fields[6] = QStringLiteral("1 234 567.25");
    fields[7] = QStringLiteral("36.00");
    fields[8] = QStringLiteral("RP_DAT_RQ1_MSG");
    fields[9] = QStringLiteral("0x0100");
    fields[10] = QStringLiteral("MPS");
    fields[11] = QStringLiteral("8");
    fields[12] = QStringLiteral("Tank_3_upper_level_threshold_alarm");
    fields[13] = QStringLiteral("FF FF FF FF FF FF FF FF");
    fields[14] = QStringLiteral("Upper threshold");
    fields[20] = QStringLiteral("Refreshed");
    fields[21] = QStringLiteral("0x1a2b");
    return QStringList(fields.toList()).join(QLatin1Char('\t')).toUtf8() + '\n';
}

} // namespace

// A stored trace of a capture hours long and the Mnemonic table with long
// names and 64-bit values: every header and cell in sight shows whole.
void TestFSTextRoom::tablesShowLongCapturesWhole()
{
    FS& fs = *window->fs;
    QTemporaryDir directory;
    const QString trace = directory.filePath(QStringLiteral("hours.vtrc"));
    QFile file(trace);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Lines an hour and more apart: the last is nearly six hours after the first.
    for (quint64 line = 0; line < 6; ++line)
        file.write(traceLine(Q_UINT64_C(12345670) + line, Q_UINT64_C(1700012345246912) + Q_UINT64_C(4123456789) * line));
    file.close();
    window->dialogs.paths << trace;
    fs.onOpenBackupButtonClicked();
    QTRY_COMPARE(fs.mainATModel->rowCount(), 6);

    MainDTModel& design = *fs.mainDTModel;
    const QList<QModelIndex> mnemonics = design.getClassTypeIndexes(MainDTModel::Mnemonic, QModelIndex());
    QVERIFY(!mnemonics.isEmpty());
    for (const QModelIndex& mnemonic : mnemonics)
        design.setDataWithoutControl(mnemonic.sibling(mnemonic.row(), 0),
                                     QStringLiteral("Tank_3_upper_level_threshold_alarm_%1").arg(mnemonic.row()));
    // The table a capture of this design starts with.
    fs.mnemoATModel->clear();
    QVERIFY(fs.mnemoATModel->setMainDTMnemoIdxes(mnemonics));
    for (const QModelIndex& mnemonic : mnemonics) {
        fs.mnemoATModel->setValueStr(mnemonic, QString::number(std::numeric_limits<quint64>::max()));
        fs.mnemoATModel->setDataChangesCounter(mnemonic, Q_UINT64_C(98765432109));
    }

    QStringList cuts;
    const struct {
        QPushButton* Ui_FS::*button;
        QAbstractItemView* view;
        QHeaderView* header;
    } tables[] = {{&Ui_FS::analysisVisualFipTraceButton, fs.ui->mainATView, fs.ui->mainATView->horizontalHeader()},
                  {&Ui_FS::analysisMnemonicsButton, fs.ui->mnemosATView, fs.ui->mnemosATView->header()}};
    for (const auto& table : tables) {
        fs.analysisToolButton->click();
        (fs.ui->*table.button)->click();
        QTRY_VERIFY(table.view->isVisible());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QString shot = QStringLiteral(SCREENSHOT_DIR "/pages/long_capture_") + table.view->objectName() + ".png";
        QVERIFY2(fs.grab().save(shot), qPrintable(shot));
        cuts << textroom::cutTexts(table.view) << cutCells(table.view, table.header);
    }
    QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QLatin1Char('\n'))));
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    return runWindowTest<TestFSTextRoom>(argc, argv, home);
}

#include "tst_fstextroom.moc"
