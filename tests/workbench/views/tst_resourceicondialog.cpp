// The icon picker over the program's own rendering icons (the resources
// drawn by the build), driven the way a user drives it: double click, OK,
// Cancel, Escape and closing the window.
#include <functional>

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "programfont.h"
#include "resourceicondialog.h"

namespace {

// Trailing slash lets file names be appended directly, both for the data rows and for the
// directory scans that list this folder.
const QString kFolder = QStringLiteral(":/images/rendering/");

// Runs `act` on the next modal dialog from the event loop; a dialog still
// open after that is rejected, so a test fails instead of waiting forever.
class ModalAction : public QObject
{
public:
    // Must be constructed before the blocking call to getResourceIconName, because the polling
    // timer only fires inside the dialog's own event loop; the timer is a member, so polling stops
    // when this object is destroyed at the end of the test.
    explicit ModalAction(std::function<void(QDialog*)> act) : m_act(std::move(act))
    {
        // Polls every 10 ms rather than firing once, so the action waits however long the dialog
        // takes to appear and become active.
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Acts once the dialog is the active window: its list takes the
            // focus then, and a list without a current entry makes its first
            // entry current on that focus. Acting earlier (a slow machine, a
            // sanitizer build) would see that happen after the action.
            QDialog* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Any tick that finds no visible, active modal dialog does nothing and does not count.
            if (modal == nullptr || !modal->isVisible() || !modal->isActiveWindow())
                return;
            // The first sighting runs the action and any later sighting rejects. A test that finds
            // seen equal to 1 therefore knows the action alone closed the dialog; if the action
            // left it open, the next tick raises seen to 2.
            if (seen++ > 0)
                modal->reject();
            else
                m_act(modal);
        });
        m_timer.start();
    }
    // Public so tests can read how many times a modal dialog was found open.
    int seen = 0;

private:
    QTimer m_timer;
    std::function<void(QDialog*)> m_act;
};

// Precondition: the dialog has a child list with this object name; the result is dereferenced
// without a check.
QListWidget* listOf(QDialog* dialog)
{
    return dialog->findChild<QListWidget*>(QStringLiteral("iconsListWidget"));
}

// Returns null unless exactly one entry has this caption, so a duplicated caption counts as
// missing; passed to setCurrentItem, null clears the current entry.
QListWidgetItem* entry(QDialog* dialog, const QString& text)
{
    const QList<QListWidgetItem*> found = listOf(dialog)->findItems(text, Qt::MatchExactly);
    return found.size() == 1 ? found.first() : nullptr;
}

void clickButton(QDialog* dialog, QDialogButtonBox::StandardButton button)
{
    // Clicking the standard button emits the button box's signals as a user click would, so the
    // dialog's own accept/reject wiring is exercised.
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(button)->click();
}

// A picture that loads at its size and is not blank.
bool rendersAt(const QString& path, const QSize& size)
{
    // QImage reads Qt resource paths directly; a missing file gives a null image and the check
    // fails.
    const QImage image(path);
    if (image.isNull() || image.size() != size)
        return false;
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    // "Not blank" means more than one pixel in twenty has nonzero alpha. For 48x48 that is 2304
    // pixels, 2304/20 = 115 in integer division, so at least 116 painted pixels are needed.
    return painted > image.width() * image.height() / 20;
}

} // namespace

class TestResourceIconDialog : public QObject
{
    Q_OBJECT

private:
    // Parent for every dialog under test; it is never shown and lives across all test slots.
    QWidget m_window; // stands for the main window

private slots:
    void theIconsItNamesExistAndRender_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        // Each name becomes a row named after itself, with the path built as icon_<name>_48x48.png
        // under the rendering folder.
        for (const char* name : {"wind_turbine", "temperature", "robot", "warning_shield"})
            QTest::newRow(name) << kFolder + "icon_" + name + "_48x48.png" << QSize(48, 48);
        // These two live in a different resource folder and are checked at 128x128.
        QTest::newRow("window icon") << ":/images/images/icon_ferroscope.png" << QSize(128, 128);
        QTest::newRow("watcher board") << ":/images/images/icon_device_info_128x128.png" << QSize(128, 128);
    }

    void theIconsItNamesExistAndRender()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY2(rendersAt(path, size), qPrintable(path));
    }

    void everyRenderingIconIsNamedAndRenders()
    {
        // Captions are words of lower-case letters and digits joined by single underscores, ending
        // in _48x48.png. AllEntries also lists directories, so a subfolder fails this name check.
        const QRegularExpression name(QStringLiteral("^icon_[0-9a-z]+(_[0-9a-z]+)*_48x48\\.png$"));
        const QStringList files = QDir(kFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(files.size() >= 20);
        for (const QString& file : files) {
            QVERIFY2(name.match(file).hasMatch(), qPrintable(file));
            QVERIFY2(rendersAt(kFolder + file, QSize(48, 48)), qPrintable(file));
        }
    }

    // The entry count must equal what a recursive QDirIterator finds in the folder. Each row is
    // then made current, and fileName() must give an existing path, strictly greater than the
    // previous one. That proves the entries are sorted ascending by path with no duplicates, and
    // that captions have no underscores.
    void theEntriesFollowTheFilePathsWithReadableNames()
    {
        ResourceIconDialog picker(&m_window);
        QListWidget* list = listOf(&picker);
        QStringList paths;
        for (QDirIterator it(kFolder, QDirIterator::Subdirectories); it.hasNext();)
            paths << it.next();
        QCOMPARE(list->count(), paths.size());
        // Paths compare case-sensitively, so names that start with a digit come first.
        QCOMPARE(list->item(0)->text(), QStringLiteral("24v supply"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("3 phase"));
        QString previous;
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            list->setCurrentItem(item);
            const QString path = picker.fileName();
            QVERIFY2(QFile::exists(path), qPrintable(path));
            // previous starts empty, which any non-empty path exceeds, so the first row always
            // passes this check.
            QVERIFY2(previous < path, qPrintable(path));
            QVERIFY(!item->text().contains(QLatin1Char('_')));
            QVERIFY(!item->icon().isNull());
            previous = path;
        }
        QVERIFY(entry(&picker, QStringLiteral("wind turbine")) != nullptr);
    }

    void doubleClickingAnEntryAnswersItsPath()
    {
        ModalAction action([](QDialog* dialog) {
            QListWidget* list = listOf(dialog);
            QListWidgetItem* item = entry(dialog, QStringLiteral("wind turbine"));
            // Scrolling first keeps the entry's rectangle inside the viewport, so the clicks land
            // on it.
            list->scrollToItem(item);
            const QPoint centre = list->visualItemRect(item).center();
            // A double click is the second click on the entry pressed first.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        });
        // The static call blocks until the dialog closes, and its answer is the full resource path
        // of the double-clicked entry.
        QCOMPARE(ResourceIconDialog::getResourceIconName(&m_window),
                 QStringLiteral(":/images/rendering/icon_wind_turbine_48x48.png"));
        QCOMPARE(action.seen, 1);
    }

    void okAnswersTheCurrentEntry_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("answer");
        QTest::newRow("robot") << "robot" << ":/images/rendering/icon_robot_48x48.png";
        QTest::newRow("a digit first") << "3 phase" << ":/images/rendering/icon_3_phase_48x48.png";
        // An empty caption makes the action clear the current entry, and OK must then answer an
        // empty string.
        QTest::newRow("no current entry") << "" << "";
    }

    void okAnswersTheCurrentEntry()
    {
        QFETCH(QString, current);
        QFETCH(QString, answer);
        // current is captured by value, because the action runs later inside the dialog's event
        // loop.
        ModalAction action([current](QDialog* dialog) {
            listOf(dialog)->setCurrentItem(current.isEmpty() ? nullptr : entry(dialog, current));
            clickButton(dialog, QDialogButtonBox::Ok);
        });
        QCOMPARE(ResourceIconDialog::getResourceIconName(&m_window), answer);
        QCOMPARE(action.seen, 1);
    }

    void leavingWithoutChoosingAnswersNothing_data()
    {
        QTest::addColumn<int>("way");
        // The numbers are matched by the if chain in the test below.
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("closing the window") << 2;
    }

    void leavingWithoutChoosingAnswersNothing()
    {
        QFETCH(int, way);
        ModalAction action([way](QDialog* dialog) {
            // Making an entry current first shows that leaving discards a chosen entry, rather
            // than merely reporting that none was chosen.
            listOf(dialog)->setCurrentItem(entry(dialog, QStringLiteral("robot")));
            if (way == 0)
                clickButton(dialog, QDialogButtonBox::Cancel);
            else if (way == 1)
                QTest::keyClick(listOf(dialog), Qt::Key_Escape);
            else
                dialog->close();
        });
        QCOMPARE(ResourceIconDialog::getResourceIconName(&m_window), QString());
        QCOMPARE(action.seen, 1);
    }

    // Shown in the workbench's font, every entry has room for its icon and
    // its whole caption, wrapped between words at most.
    void everyCaptionShowsWhole()
    {
        // Set before the picker is built, so the dialog and its list take this font. It is reset
        // to the default font at the end, so later slots are not affected.
        QApplication::setFont(workbenchFont());
        ResourceIconDialog picker(&m_window);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QListWidget* list = listOf(&picker);
        // SCREENSHOT_DIR is a compile-time macro; mkpath creates it if needed, and the grabbed
        // picture is kept for inspection.
        QVERIFY(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)));
        QVERIFY(picker.grab().save(QStringLiteral(SCREENSHOT_DIR "/resource_icon_picker.png")));
        const QFontMetrics metrics(list->font());
        QStringList cut;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            // Text is measured at the cell's width with word wrap and a 1000-pixel limit in
            // height, so only the wrapped height matters. A single word wider than the cell makes
            // text.width() exceed the cell width and is reported.
            const QRect cell = list->visualItemRect(item);
            const QRect text = metrics.boundingRect(QRect(0, 0, cell.width(), 1000),
                                                    Qt::AlignHCenter | Qt::TextWordWrap, item->text());
            // The icon as the list draws it (never larger than its picture).
            const QSize icon = item->icon().actualSize(list->iconSize());
            // Three ways a caption can be cut: the text or the icon is wider than the cell, or the
            // icon stacked over the text is taller than it. Each failure lists the caption and all
            // three sizes.
            if (text.width() > cell.width() || icon.width() > cell.width() ||
                icon.height() + text.height() > cell.height())
                cut << QStringLiteral("%1: %2x%3 cell, icon %4x%5, text %6x%7")
                           .arg(item->text())
                           .arg(cell.width())
                           .arg(cell.height())
                           .arg(icon.width())
                           .arg(icon.height())
                           .arg(text.width())
                           .arg(text.height());
        }
        // All cut entries are reported together, one per line, instead of stopping at the first.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QApplication::setFont(QFont());
    }

    void theFormIsBuiltAsDrawn()
    {
        // Only constructed, never shown: these are the properties the form sets at construction.
        ResourceIconDialog picker(&m_window);
        QCOMPARE(picker.objectName(), QStringLiteral("ResourceIconDialog"));
        QCOMPARE(picker.windowTitle(), QStringLiteral("Select a resource icon"));
        QCOMPARE(picker.minimumSize(), QSize(761, 473));
        QVERIFY(!picker.windowIcon().isNull());
        QListWidget* list = listOf(&picker);
        QCOMPARE(list->viewMode(), QListView::IconMode);
        QCOMPARE(list->iconSize(), QSize(96, 96));
        // The form's grid, grown where a caption needs more (everyCaptionShowsWhole).
        QVERIFY(list->gridSize().width() >= 70 && list->gridSize().height() >= 85);
        QVERIFY(list->isWrapping());
        QVERIFY(list->wordWrap());
        QCOMPARE(list->textElideMode(), Qt::ElideNone);
        QCOMPARE(list->movement(), QListView::Static);
        QCOMPARE(list->dragDropMode(), QAbstractItemView::NoDragDrop);
        QCOMPARE(picker.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->standardButtons(),
                 QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    }
};

QTEST_MAIN(TestResourceIconDialog)
#include "tst_resourceicondialog.moc"
