// Help, contact and about: the pages handed to the desktop (caught by a URL
// handler), from a program folder whose path holds a blank and a "#"; the
// contact and about pages of the options page, with their screenshots.
#include "testwindow.h"

#include "ui_FS.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

namespace {

// Receives the URLs the window asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Registers this object as the desktop handler for both file and https URLs, so each
    // QDesktopServices::openUrl call for those schemes reaches open() and nothing is launched; the
    // catcher only has to exist before the window asks to open something.
    UrlCatcher()
    {
        for (const char* scheme : {"file", "https"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Unregisters both schemes, so a later test never calls into this destroyed object and a fresh
    // catcher can register again.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"file", "https"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // Every URL received, in order; the tests expect exactly one per click or trigger, so a second
    // entry means the window opened twice.
    QList<QUrl> urls;

public slots:
    // The handler is named by its string "open" in setUrlHandler, so it must stay a slot with
    // exactly this signature.
    void open(const QUrl& url) { urls << url; }
};

// The guide as the build lays it out, copied below a program folder named
// "my #1 bin", whose parent is the help base.
struct InstalledGuide {
    // Owns the whole tree and removes it on destruction, so the window built from these paths must
    // not outlive the guide.
    QTemporaryDir root;
    QString base;
    QString program;
    InstalledGuide()
    {
        // The blank and the "#" catch a URL built by pasting the path into a string: everything
        // after "#" would then be read as a fragment and the expected local file would not match.
        base = root.path() + QStringLiteral("/opt/ferro scope #1");
        // The window gets this folder; the tests expect the guide under its parent, so the help
        // base is one level above the program folder.
        program = base + QStringLiteral("/bin");
        const QString guide = base + QStringLiteral("/docs/html/ferroscope");
        // mkpath creates every missing level; results are not checked, so a failure shows up later
        // as a missing file or anchor.
        QDir().mkpath(program);
        QDir().mkpath(guide);
        // Copies the three files from the build's docs output into the layout the window expects.
        for (const char* page : {"ferroscope.html", "orvigil.html", "guide.css"})
            QFile::copy(QStringLiteral(BUILD_DOCS_DIR "/") + QLatin1String(page), guide + '/' + QLatin1String(page));
    }
};

// Returns an empty string when the file cannot be opened, so a later contains() check fails
// instead of crashing.
QString pageText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestFSHelp : public QObject
{
    Q_OBJECT

private slots:
    void init() { testStore().clear(); }
    void f1OpensTheUserGuide();
    void eachInfoButtonOpensItsSection_data();
    void eachInfoButtonOpensItsSection();
    void aMissingPageIsReportedAndNotOpened();
    void logoButtonOpensTheMakersSite();
    void contactUsShowsTheContactPageWithAnEmptyForm();
    void aboutShowsTheAboutPage();
    void guideShowsTheWayToTheHiddenItemsBox();
};

// F1 must open the first guide page with no anchor, from the program folder whose path holds a
// blank and a "#".
void TestFSHelp::f1OpensTheUserGuide()
{
    InstalledGuide guide;
    FSSeams seams;
    seams.programDirectory = guide.program;
    TestWindow window(seams);
    UrlCatcher catcher;
    QCOMPARE(window.fs->ui->actionHelp->shortcut(), QKeySequence(QStringLiteral("F1")));
    window.fs->ui->actionHelp->trigger();
    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    // The file URL must give back the exact path with its blank and "#", which holds only if the
    // "#" was encoded as part of the path.
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), guide.base + "/docs/html/ferroscope/ferroscope.html");
    // An empty fragment confirms that "#1" stayed in the path and was not split off.
    QVERIFY(url.fragment().isEmpty());
    QVERIFY(QFile::exists(url.toLocalFile()));
}

// Each row pairs an info button's object name with the anchor it must open on the second guide
// page.
void TestFSHelp::eachInfoButtonOpensItsSection_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("location") << "infoOvLocationButton" << "ov-location";
    QTest::newRow("oscillo") << "infoOscilloPlugButton" << "ov-oscillo";
    QTest::newRow("colours") << "infoFramesColorButton" << "raw-frames-color";
    QTest::newRow("padding") << "infoPaddingButton" << "padding";
    QTest::newRow("memory") << "infoMemoryAnalysisButton" << "memory-usage-limit";
    QTest::newRow("backup") << "infoBackupButton" << "backup";
    QTest::newRow("depth") << "infoDepthAnalysisButton" << "vtrc-depth";
    QTest::newRow("conversion") << "infoPrawToVtrcButton" << "file-conv";
    QTest::newRow("macrocycle") << "infoMacroDetectButton" << "macrocycle";
}

void TestFSHelp::eachInfoButtonOpensItsSection()
{
    QFETCH(QString, button);
    QFETCH(QString, anchor);
    InstalledGuide guide;
    FSSeams seams;
    seams.programDirectory = guide.program;
    TestWindow window(seams);
    UrlCatcher catcher;
    window.child<QAbstractButton>(qPrintable(button))->click();
    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    QCOMPARE(url.toLocalFile(), guide.base + "/docs/html/ferroscope/orvigil.html");
    QCOMPARE(url.fragment(), anchor);
    // The anchor must also exist as id="..." in the copied page, so a renamed section is caught;
    // the anchor name is the failure message.
    QVERIFY2(pageText(url.toLocalFile()).contains("id=\"" + anchor + "\""), qPrintable(anchor));
}

void TestFSHelp::aMissingPageIsReportedAndNotOpened()
{
    QTemporaryDir empty;
    FSSeams seams;
    // The bin folder is never created, so the help base above it has no docs tree.
    seams.programDirectory = empty.path() + "/bin";
    TestWindow window(seams);
    UrlCatcher catcher;
    window.fs->ui->actionHelp->trigger();
    QVERIFY(catcher.urls.isEmpty());
    QVERIFY(window.fs->statusBarTextLabel->text().contains("ferroscope.html"));
    // Level 1: the warning icon beside the text.
    const QImage warning = QPixmap(":/images/images/icon_warning_yellow_tr_48x48.png")
                               .scaled(16, 16, Qt::KeepAspectRatio, Qt::FastTransformation)
                               .toImage();
    // The icon label must hold the warning image scaled to 16x16 with fast scaling; the images are
    // compared pixel by pixel, so any other scaling mode fails.
    QCOMPARE(window.fs->statusBarIconLabel->pixmap(Qt::ReturnByValue).toImage(), warning);
}

// Needs no guide: the logo button opens an https URL, which the same catcher receives.
void TestFSHelp::logoButtonOpensTheMakersSite()
{
    TestWindow window;
    UrlCatcher catcher;
    // The maker's site, as the contact page names it too.
    const QString site = QStringLiteral("https://www.quendrix.example");
    window.fs->infoQdxButton->click();
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(site)});
    // The contact page shows the same address as a rich-text link whose href and text are both the
    // site.
    QCOMPARE(window.fs->ui->contactUsWebsite->text(), QStringLiteral("<a href=\"%1\">%1</a>").arg(site));
}

void TestFSHelp::contactUsShowsTheContactPageWithAnEmptyForm()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.resize(1280, 800);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    // Starting from the design page proves that the contact action switches the main page itself.
    fs.designToolButton->click();
    // About is checked first, so the test sees the exclusive group move from it to the contact
    // button.
    fs.ui->optionAboutButton->setChecked(true);
    fs.ui->actionContactUs->trigger();
    QVERIFY(fs.optionsToolButton->isChecked());
    QCOMPARE(fs.ui->mainStackedWidget->currentIndex(), 3);
    QCOMPARE(fs.ui->optionsStackedWidget->currentIndex(), 4);
    QVERIFY(fs.ui->optionContactUsButton->isChecked());
    QVERIFY(!fs.ui->optionAboutButton->isChecked());

    // Again with a half-filled form: it is emptied, its subject kept.
    fs.ui->feedbackName->setText("Ada");
    fs.ui->feedbackComments->setPlainText("half a message");
    // Attachments are kept on the window, not in a widget, and must be cleared as well.
    fs.feedbackAttachments << "/tmp/a.txt";
    fs.ui->feedbackType->setCurrentIndex(2);
    fs.ui->actionContactUs->trigger();
    QVERIFY(fs.ui->feedbackName->text().isEmpty());
    QVERIFY(fs.ui->feedbackComments->toPlainText().isEmpty());
    QVERIFY(fs.feedbackAttachments.isEmpty());
    // The subject chosen before re-entry, index 2, must survive the reset.
    QCOMPARE(fs.ui->feedbackType->currentIndex(), 2);
    QVERIFY(fs.ui->contactUsWebsite->openExternalLinks());

    // The screenshot folder may not exist yet; grab() renders the 1280x800 window into the saved
    // image.
    QDir().mkpath(SCREENSHOT_DIR);
    QVERIFY(fs.grab().save(SCREENSHOT_DIR "/contact_page.png"));
}

void TestFSHelp::aboutShowsTheAboutPage()
{
    TestWindow window;
    FS& fs = *window.fs;
    fs.resize(1280, 800);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    // The About action must select the options page, its sub-page 5 and the options-page action.
    fs.ui->actionAboutFerroscope->trigger();
    QVERIFY(fs.optionsToolButton->isChecked());
    QVERIFY(fs.ui->actionShowOptionsPage->isChecked());
    QCOMPARE(fs.ui->optionsStackedWidget->currentIndex(), 5);
    QVERIFY(fs.ui->optionAboutButton->isChecked());
    QVERIFY(!fs.ui->optionContactUsButton->isChecked());
    QCOMPARE(fs.ui->aboutAppName->text(), QStringLiteral("Ferroscope"));
    QCOMPARE(fs.ui->aboutAppVersion->text(), QStringLiteral("v1.7.0"));
    QCOMPARE(fs.ui->aboutAppIcon->pixmap(Qt::ReturnByValue).size(), QSize(64, 64));
    QDir().mkpath(SCREENSHOT_DIR);
    QVERIFY(fs.grab().save(SCREENSHOT_DIR "/about_page.png"));
}

// At first start the items box is hidden. The guide's way to it works: a
// right-click on the panel title it names opens the design page's menu, whose
// entry of the guide's name shows the box.
void TestFSHelp::guideShowsTheWayToTheHiddenItemsBox()
{
    InstalledGuide guide;
    FSSeams seams;
    seams.programDirectory = guide.program;
    TestWindow window(seams);
    FS& fs = *window.fs;
    fs.resize(1280, 800);
    fs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fs));
    fs.ui->actionNewProject->trigger();
    QWidget* itemsBox = fs.findChild<QWidget*>(QStringLiteral("itemBoxPanelWidget"));
    QVERIFY(itemsBox);
    QVERIFY(itemsBox->isHidden());

    const QString text = pageText(guide.base + QStringLiteral("/docs/html/ferroscope/ferroscope.html"));
    QLabel* title = nullptr;
    // Picks a visible label of the design tree page whose text the guide shows inside
    // <em>...</em>; if several match, the last one wins.
    for (QLabel* label : fs.ui->designTreePage->findChildren<QLabel*>()) {
        if (label->isVisible() && text.contains(QStringLiteral("<em>%1</em>").arg(label->text())))
            title = label;
    }
    QVERIFY2(title, "the guide names a panel title of the design page");
    // A mouse context-menu event at (2,2) inside the label, with the matching global point, stands
    // in for a right-click.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), title->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(title, &click);
    QMenu* menu = fs.networkProjectDesignMenu;
    // QTRY_VERIFY keeps processing events and retries for up to five seconds, so a menu shown
    // after the event returns still passes.
    QTRY_VERIFY(menu->isVisible());
    QAction* entry = nullptr;
    // The entry is found only through its text in the guide, so the menu and the guide must use
    // the same wording.
    for (QAction* action : menu->actions()) {
        if (text.contains(QStringLiteral("<em>%1</em>").arg(action->text())))
            entry = action;
    }
    QVERIFY2(entry, "the guide names the menu's entry");
    QVERIFY(!entry->isChecked());
    entry->trigger();
    menu->close();
    QVERIFY(itemsBox->isVisible());
}

int main(int argc, char** argv)
{
    // Declared before the runner, this folder outlives every test and is removed only when main
    // returns.
    QTemporaryDir home;
    return runWindowTest<TestFSHelp>(argc, argv, home);
}

#include "tst_fshelp.moc"
