// The window's first start on a 1366 x 768 screen: it opens inside the
// screen's free room, status bar included; a size the user left is kept.
#include "testwindow.h"

#include "ui_FS.h"

#include <QScreen>
#include <QStatusBar>

namespace {

const QSize kScreen(1366, 768);

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

class TestFSFirstSize : public QObject
{
    Q_OBJECT

private slots:
    void init() { testStore().clear(); }

    void firstStartFitsTheScreen()
    {
        TestWindow window;
        FS& fs = *window.fs;
        fs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fs));
        const QRect room = fs.screen()->availableGeometry();
        QCOMPARE(fs.screen()->geometry().size(), kScreen);
        QVERIFY2(room.contains(fs.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                .arg(fs.frameGeometry().width())
                                .arg(fs.frameGeometry().height())
                                .arg(fs.frameGeometry().x())
                                .arg(fs.frameGeometry().y())));
        QVERIFY(fs.ui->statusBar->isVisible());
        QVERIFY(room.contains(globalRect(fs.ui->statusBar)));
        // The width the screen has room for stays the form's.
        QCOMPARE(fs.width(), 1347);
    }

    // A size the user left is the size of the next start.
    void aStoredSizeIsKept()
    {
        {
            TestWindow first;
            first.fs->show();
            QVERIFY(QTest::qWaitForWindowExposed(first.fs.get()));
            first.fs->resize(1000, 600);
            QTRY_COMPARE(first.fs->size(), QSize(1000, 600));
            QVERIFY(first.fs->close());
        }
        TestWindow second;
        second.fs->show();
        QVERIFY(QTest::qWaitForWindowExposed(second.fs.get()));
        QCOMPARE(second.fs->size(), QSize(1000, 600));
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir home;
    return runWindowTest<TestFSFirstSize>(argc, argv, home);
}

#include "tst_fsfirstsize.moc"
