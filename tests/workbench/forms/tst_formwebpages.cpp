// The form's web views and the local pages they show, in a real QtWebKit under
// an X server: a view loads its page when first shown, and the script
// libraries that the pages load run in this WebKit.
#include "ui_FS.h"
#include "webviewstarter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

#include "recordingpage.h"

namespace {

// The exact versions pinned for the pages' libraries.
QString pinnedVersion(const QString &package)
{
    QFile file(QStringLiteral(WEB_PACKAGE_JSON));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("dependencies").toObject().value(package).toString();
}

bool waitForLoad(QWebView *view)
{
    QSignalSpy finished(view, &QWebView::loadFinished);
    return finished.wait(30000) && finished.first().first().toBool();
}

QVariant run(QWebView *view, const QString &script)
{
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

} // namespace

class FormWebPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void creditsPageLoadsWhenTheAboutPageIsShown();
    void chartPagesRunTheirLibraries_data();
    void chartPagesRunTheirLibraries();
};

void FormWebPagesTest::creditsPageLoadsWhenTheAboutPageIsShown()
{
    QMainWindow window;
    Ui_FS ui;
    ui.setupUi(&window);
    WebViewStarter::install(&window);
    auto *credits = ui.aboutAppCreditsWebView;
    auto *page = new RecordingPage(credits);
    credits->setPage(page);
    ui.mainStackedWidget->setCurrentWidget(ui.optionsPage);
    ui.optionsStackedWidget->setCurrentWidget(ui.optionAboutPage);
    QVERIFY(credits->url().isEmpty());

    QSignalSpy finished(credits, &QWebView::loadFinished);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().first().toBool());
    QCOMPARE(credits->url(), QUrl(QStringLiteral("qrc:/html/credits.html")));

    // The page's own script has listed every component it credits.
    QCOMPARE(run(credits, "jQuery.fn.jquery").toString(), pinnedVersion("jquery"));
    QCOMPARE(run(credits, "creditsListed").toInt(), 7);
    QCOMPARE(run(credits, "document.querySelectorAll('#contents li').length").toInt(), 7);
    // Each library comes with the licence text its package ships.
    QVERIFY(run(credits, "document.querySelector('#echarts pre').textContent").toString().contains("Apache License"));
    QVERIFY(run(credits, "document.querySelector('#jquery pre').textContent").toString().contains("Permission is hereby granted"));
    QVERIFY2(page->messages.isEmpty(), qPrintable(page->messages.join('\n')));
    QVERIFY(QDir().mkpath(QStringLiteral(SCREENSHOT_DIR)));
    QVERIFY(window.grab().save(QStringLiteral(SCREENSHOT_DIR "/options_about_credits_loaded.png")));

    // The views on pages not yet shown still wait.
    QVERIFY(ui.webView1->url().isEmpty());
    QVERIFY(ui.webView->url().isEmpty());
}

void FormWebPagesTest::chartPagesRunTheirLibraries_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("versionScript");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("drawScript");
    // The donut page runs C3 on D3; the mnemonic graphs run ECharts beside
    // jQuery. Each library draws into an element of its own.
    QTest::newRow("d3") << "qrc:/html/macrocycle.html" << "d3.version" << "d3" << "d3.select('#chart').size()";
    QTest::newRow("c3") << "qrc:/html/macrocycle.html" << "c3.version" << "c3"
                        << "var d = document.createElement('div'); d.id = 'lines'; document.body.appendChild(d);"
                           "c3.generate({bindto: '#lines', data: {columns: [['speed', 3, 1, 4, 1, 5]]}});"
                           "document.querySelectorAll('#lines svg path.c3-line').length";
    QTest::newRow("echarts") << "qrc:/html/mnemograph.html" << "echarts.version" << "echarts"
                             << "var d = document.createElement('div'); d.style.width = '300px';"
                                "d.style.height = '200px'; document.body.appendChild(d);"
                                "var chart = echarts.init(d);"
                                "chart.setOption({series: [{type: 'pie', radius: ['40%', '70%'],"
                                " data: [{value: 3, name: 'a'}, {value: 1, name: 'b'}]}]});"
                                "chart.getOption().series[0].data.length";
    QTest::newRow("jquery") << "qrc:/html/mnemograph.html" << "jQuery.fn.jquery" << "jquery" << "$('#graph').length";
}

void FormWebPagesTest::chartPagesRunTheirLibraries()
{
    QFETCH(QString, url);
    QFETCH(QString, versionScript);
    QFETCH(QString, package);
    QFETCH(QString, drawScript);
    QWebView view;
    auto *page = new RecordingPage(&view);
    view.setPage(page);
    view.resize(640, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.load(QUrl(url));
    QVERIFY(waitForLoad(&view));
    QCOMPARE(run(&view, versionScript).toString(), pinnedVersion(package));
    const QVariant drawn = run(&view, drawScript);
    QVERIFY2(drawn.toInt() >= 1, qPrintable(drawn.toString()));
    QVERIFY2(page->messages.isEmpty(), qPrintable(page->messages.join('\n')));
}

QTEST_MAIN(FormWebPagesTest)
#include "tst_formwebpages.moc"
