// The style sheet on the whole window, the bars and buttons that the window
// makes in code included: the colours are the behaviour here, so the test
// reads pixels of the rendered window.
#include "testwindow.h"

#include "ui_FS.h"

#include <QAbstractButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// Away from a centred text or icon, the left edge of a widget shows its
// background.
QString background(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(3, image.height() / 2).name();
}

// The colour of the window's picture at a point of one of its widgets.
QString windowPixel(const QImage& shot, FS& fs, QWidget* widget, const QPoint& at)
{
    const QPoint point = widget->mapTo(&fs, at);
    return shot.pixelColor(point).name();
}

// Moves a button to the top of the window, where the pointer reaches it
// whichever page holds it (and however wide its panel is): its rules
// select it by name, so it keeps its look there.
void bringToTop(QAbstractButton* button, QWidget* window)
{
    button->setParent(window);
    button->setGeometry(300, 300, 120, 30);
    button->show();
    button->raise();
    QCoreApplication::processEvents();
}

// The pointer over the left end of a widget, where its background is read.
void hover(QWidget* widget)
{
    QTest::mouseMove(widget, QPoint(3, widget->height() / 2));
    QCoreApplication::processEvents();
}

const char* const kFlatButtons[] = {
    "devicesRefreshButton", "buildButton", "openProjectButton", "openBackupButton", "fileEmissionPathButton",
    "fileSendButton", "saveAsButton", "coDecoNetworkButton", "startStopCapturingButton", "mnemosGraphsExportButton",
    "mnemosGraphsFileTypeButton", "restoreButton", "prawFileTargetButton", "baStartButton", "baContinueButton",
    "baToggleButton", "baStopButton", "sendVarDataButton", "resetVarDataButton", "sendAperListButton",
    "purgeAperListButton", "sendMsgDataButton", "previousMsgReceivedButton", "nextMsgReceivedButton",
    "purgeMsgButton", "eraseMsgButton", "resetMsgDataButton", "sendMediumCmdButton", "oscilloPlugSetButton",
    "oscilloPlugGetButton", "prawToVtrcGenerateButton", "prawToVtrcCancelButton", "feedbackBrowseButton",
    "feedbackSubmitButton", "savePathButton", "fileReceptionDirButton", "backupRepositoryButton",
};

} // namespace

class TestFSStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void init() { testStore().clear(); }
    void barsTakeTheirColours();
    void flatButtonsShowEachState_data();
    void flatButtonsShowEachState();
    void channelHeadsShowTheirWholeText();
    void overviewTextsShowWhole();
};

void TestFSStyleSheet::barsTakeTheirColours()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.resize(1280, 800);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    QVERIFY(fs.designToolButton->isChecked());
    const QImage shot = fs.grab().toImage();

    // The left page bar below its buttons, its checked and unchecked buttons.
    QToolBar* left = fs.leftToolBar;
    QCOMPARE(windowPixel(shot, fs, left, QPoint(left->width() / 2, left->height() - 3)), QStringLiteral("#676767"));
    QCOMPARE(windowPixel(shot, fs, fs.designToolButton, QPoint(2, fs.designToolButton->height() / 2)),
             QStringLiteral("#4283de"));
    QCOMPARE(windowPixel(shot, fs, fs.analysisToolButton, QPoint(2, fs.analysisToolButton->height() / 2)),
             QStringLiteral("#676767"));

    // The top bar between its entries, and the status bar at its right end.
    QCOMPARE(windowPixel(shot, fs, fs.topStretchSpacer, fs.topStretchSpacer->rect().center()),
             QStringLiteral("#4d4d4d"));
    QStatusBar* status = fs.ui->statusBar;
    QCOMPARE(windowPixel(shot, fs, status, QPoint(status->width() - 4, status->height() / 2)),
             QStringLiteral("#4d4d4d"));

    // Checked stays blue under the pointer too; an unchecked button lights up.
    hover(fs.designToolButton);
    QCOMPARE(background(fs.designToolButton), QStringLiteral("#4283de"));
    hover(fs.analysisToolButton);
    QCOMPARE(background(fs.analysisToolButton), QStringLiteral("#5d5d5d"));

    QDir().mkpath(SCREENSHOT_DIR);
    QVERIFY(shot.save(SCREENSHOT_DIR "/styled_window.png"));
}

void TestFSStyleSheet::flatButtonsShowEachState_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : kFlatButtons)
        QTest::newRow(name) << QString::fromLatin1(name);
}

// At rest, under the pointer, pressed under the pointer, disabled.
void TestFSStyleSheet::flatButtonsShowEachState()
{
    QFETCH(QString, name);
    TestWindow window;
    FS& fs = *window.fs;
    fs.resize(1280, 800);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    auto* button = window.child<QAbstractButton>(qPrintable(name));
    bringToTop(button, &fs);
    button->setEnabled(true);
    hover(fs.ui->statusBar);
    QVERIFY(!button->underMouse());
    QCOMPARE(background(button), QStringLiteral("#4283de"));
    hover(button);
    QVERIFY(button->underMouse());
    QCOMPARE(background(button), QStringLiteral("#5892e2"));
    button->setDown(true);
    QCOMPARE(background(button), QStringLiteral("#6ea0e6"));
    button->setDown(false);
    hover(fs.ui->statusBar);
    button->setEnabled(false);
    QCOMPARE(background(button), QStringLiteral("#d3d3d3"));
}

// The heads of the station page's channel grid are bold through the style
// sheet; whatever the font, each one is laid out wide enough for its whole
// text, and the two fixed-width heads stay fixed.
void TestFSStyleSheet::channelHeadsShowTheirWholeText()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.resize(1280, 800);
    // The station page as a connected network shows it.
    fs.ui->designStackedWidget->setCurrentWidget(fs.ui->designTreePage);
    fs.ui->projectRightStackedWidget->setCurrentWidget(fs.ui->page_4);
    fs.ui->itemControllerPanelWidget->show();
    fs.ui->controlStackedWidget->setCurrentWidget(fs.ui->stationPage);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    QTRY_VERIFY(fs.ui->channelTxErrorLabel->isVisible());
    const struct {
        QLabel* label;
        bool fixed;
    } heads[] = {
        {fs.ui->channelActiveLabel, true},
        {fs.ui->channelTxErrorLabel, true},
        {fs.ui->channelWatchdogErrorLabel, false},
    };
    for (const auto& head : heads) {
        QLabel* label = head.label;
        const QString name = label->objectName();
        QVERIFY2(label->font().bold(), qPrintable(name));
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(label->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(name).arg(label->contentsRect().width()).arg(needed)));
        QCOMPARE(label->minimumWidth() == label->maximumWidth(), head.fixed);
    }
}

// The overview panel beside the design tree, as an open project shows it:
// its captions (fixed widths, one column) and the network state show their
// whole text.
void TestFSStyleSheet::overviewTextsShowWhole()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.resize(1280, 800);
    fs.ui->designStackedWidget->setCurrentWidget(fs.ui->designTreePage);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    QTRY_VERIFY(fs.ui->overviewNetworkStatusText->isVisible());
    const QList<QLabel*> captions{fs.ui->overviewNetworkFrameTypeLabel, fs.ui->overviewNetworkSpeedLabel,
                                  fs.ui->overviewNetworkSilenceTimeLabel, fs.ui->overviewNetworkTurnAroundTimeLabel};
    for (QLabel* label : captions + QList<QLabel*>{fs.ui->overviewNetworkStatusText}) {
        const QString name = label->objectName();
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(label->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(name).arg(label->contentsRect().width()).arg(needed)));
    }
    QCOMPARE(fs.ui->overviewNetworkStatusText->text(), QStringLiteral("Disconnected"));
    // One column: the four captions stay fixed, all of one width.
    for (QLabel* label : captions) {
        QCOMPARE(label->minimumWidth(), label->maximumWidth());
        QCOMPARE(label->width(), captions.first()->width());
    }
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    return runWindowTest<TestFSStyleSheet>(argc, argv, home);
}

#include "tst_fsstylesheet.moc"
