// The two chart pages in a real QtWebKit (under Xvfb): the donut page takes
// the main window's chart.load() scripts, the mnemonic page its setOption()
// scripts, and what the charts hold is read back from the pages.
#include "chartscript.h"
#include "macrocycledonut.h"
#include "mnemochartoption.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

#include "recordingpage.h"

namespace {

// Owns a view and a recording page, loads one page and blocks until it has finished or 30 seconds
// have passed. Every test checks loaded before it runs a script, and checks messages at the end so
// that any console output fails it.
struct PageView
{
    QWebView view;
    // The page is parented to the view, so the view deletes it. Members are built in declaration
    // order, so view already exists when this initializer runs.
    RecordingPage *page = new RecordingPage(&view);

    // Takes a Latin-1 URL such as "qrc:/html/macrocycle.html".
    explicit PageView(const char *url)
    {
        // The recording page must replace the view's default page before load(), or the load's
        // console messages go unrecorded.
        view.setPage(page);
        view.resize(800, 500);
        view.show();
        // The spy is created before load() so that a loadFinished emitted during the call cannot
        // be missed.
        QSignalSpy finished(&view, &QWebView::loadFinished);
        view.load(QUrl(QString::fromLatin1(url)));
        // A load counts only if the signal arrives within the timeout and its argument is true. A
        // page that fails to load leaves loaded false.
        loaded = finished.wait(30000) && finished.first().first().toBool();
    }
    // Runs the script in the page's main frame and hands back its last expression as a QVariant,
    // which the tests turn into a string or an int.
    QVariant run(const QString &script) { return page->mainFrame()->evaluateJavaScript(script); }
    bool loaded = false;
};

// Every slice name starts with the Greek small letter mu. It is built once here so that each
// expected string uses the same code point.
const QString mu = QStringLiteral("\u03bc");

// The donut's slices as [name, value] pairs, in the chart's order.
const char *const kSlices = "JSON.stringify(chart.data().map(function (d) { return [d.id, d.values[0].value]; }))";

} // namespace

// Each slot opens its own PageView, so no chart state passes from one test to the next.
class ChartPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void donutTakesEachDrawingInPlaceOfThePrevious();
    void mnemonicChartsShowTheOptionAndNamesAsText();
    void manyMnemonicChartsGrowThePage();
    void aRoundedValueSaysSoInTheToolTip();
};

// Loads one drawing and then a second one, and expects the second to replace the first rather than
// join it.
void ChartPagesTest::donutTakesEachDrawingInPlaceOfThePrevious()
{
    PageView p("qrc:/html/macrocycle.html");
    // Without a loaded page every later script would run against an empty frame.
    QVERIFY(p.loaded);
    // Before any script has run, the page shows one padding slice of 85.6 from its own initial
    // data.
    QCOMPARE(p.run(kSlices).toString(), QJsonDocument(QJsonArray{QJsonArray{mu + "Cycle[1] - padding", 85.6}})
                                            .toJson(QJsonDocument::Compact));

    // One macrocycle whose single microcycle holds both identifiers, each lasting 100 ticks at 1
    // µs a tick, in a 1000 µs microcycle.
    CaptureState s;
    s.detectedMacrocycle = {{0x0100, 0x0101}};
    s.usPerTick = 1;
    s.microcycleUs = 1000;
    for (quint16 id : {quint16(0x0100), quint16(0x0101)}) {
        // The duration counts only because its flag is set in has as well.
        s.identifier(id).idDuration = 100;
        s.identifier(id).has |= IdentifierRecord::HasIdDuration;
    }
    // Passed to draw as a predicate on identifiers. Here it answers false for every identifier.
    const auto never = [](quint16) { return false; };
    // 0x0100 is marked true in the map and is expected below as "id_dat/rp_dat", while 0x0101 is
    // expected as "id_dat" only.
    MacrocycleDonut::Drawing d = MacrocycleDonut::draw(s, {{0x0100, true}}, never, "10");
    // The script's return value is ignored. Only the data that the chart holds afterwards is
    // checked.
    p.run(MacrocycleDonut::loadScript(d.chart));
    // The values match shares of the macrocycle in percent: 100 µs of 1000 µs gives 10 for each
    // identifier, and the 800 µs left gives the padding 80.
    const QString first = QString::fromUtf8(QJsonDocument(QJsonArray{
        QJsonArray{mu + "Cycle[1][1] - id_dat/rp_dat(0x0100)", 10}, QJsonArray{mu + "Cycle[1][2] - id_dat(0x0101)", 10},
        QJsonArray{mu + "Cycle[1] - padding", 80}}).toJson(QJsonDocument::Compact));
    // Retried for up to 10 seconds rather than compared once, so a chart that takes its new data
    // after the script returns still passes.
    QTRY_COMPARE_WITH_TIMEOUT(p.run(kSlices).toString(), first, 10000);

    // A second cycle: the previous slices go, the new ones come.
    s.detectedMacrocycle = {{0x0100}, {0x0101}};
    // Each identifier now has a microcycle of its own, so the macrocycle is 2000 µs. 100 µs gives
    // 5 and the 900 µs padding of each cycle gives 45.
    d = MacrocycleDonut::draw(s, {{0x0100, true}}, never, "10");
    p.run(MacrocycleDonut::loadScript(d.chart));
    const QString second = QString::fromUtf8(QJsonDocument(QJsonArray{
        QJsonArray{mu + "Cycle[1][1] - id_dat/rp_dat(0x0100)", 5}, QJsonArray{mu + "Cycle[1] - padding", 45},
        QJsonArray{mu + "Cycle[2][1] - id_dat(0x0101)", 5}, QJsonArray{mu + "Cycle[2] - padding", 45}})
                                                 .toJson(QJsonDocument::Compact));
    // The expected list names only the second drawing's four slices. A slice of the first drawing
    // still present makes the comparison fail.
    QTRY_COMPARE_WITH_TIMEOUT(p.run(kSlices).toString(), second, 10000);
    // Any console message, errors included, fails the test and is printed as source:line: text.
    QVERIFY2(p.page->messages.isEmpty(), qPrintable(p.page->messages.join('\n')));
}

// The series names and the unit travel through JSON into a script and back, and are checked
// character for character.
void ChartPagesTest::mnemonicChartsShowTheOptionAndNamesAsText()
{
    PageView p("qrc:/html/mnemograph.html");
    QVERIFY(p.loaded);
    // A name with a double quote, a backslash and U+2028. Each one must survive being embedded in
    // a script and come back unchanged.
    const QString quoted = QStringLiteral("say \"hi\" \\ ") + QChar(0x2028) + QStringLiteral(" end");
    // Markup with an inline handler. It must come back as a plain string and must never become an
    // element of the page.
    const QString markup = QStringLiteral("<img src=x onerror=\"document.title='hacked'\">");
    // The second field of a series is joined to its name in the y axis name (see below). The
    // second series holds booleans.
    const QList<MnemoChartOption::Series> series{{quoted, markup, {1, 2}}, {markup, QStringLiteral("d"), {true, false}}};
    // One time label for each data point of the series.
    const QJsonObject option = MnemoChartOption::build(series, {QStringLiteral("10:00:00.000"), QStringLiteral("10:00:01.000")});
    // The %1 in the pattern receives the option. The true argument makes ECharts replace the whole
    // option instead of merging it.
    p.run(ChartScript::call(QStringLiteral("myChart.setOption(%1,true);"), option));

    QCOMPARE(p.run("myChart.getOption().series.length").toInt(), 2);
    QCOMPARE(p.run("myChart.getOption().series[0].name").toString(), quoted);
    QCOMPARE(p.run("myChart.getOption().series[1].name").toString(), markup);
    // The axis name is the series name followed by the second field in parentheses.
    QCOMPARE(p.run("myChart.getOption().yAxis[0].name").toString(), quoted + " (" + markup + ")");
    // The boolean series is expected as a step line that changes at the end of each interval.
    QCOMPARE(p.run("myChart.getOption().series[1].step").toString(), QStringLiteral("end"));
    QCOMPARE(p.run("JSON.stringify(myChart.getOption().series[0].data)").toString(), QStringLiteral("[1,2]"));
    // The second chart's grid begins at 53% of the page height, as the option builder lays out two
    // charts.
    QCOMPARE(p.run("myChart.getOption().grid[1].top").toString(), QStringLiteral("53%"));

    // The tooltip names both series: as text, never as markup.
    p.run("myChart.dispatchAction({type: 'showTip', seriesIndex: 1, dataIndex: 0});");
    // The tool tip appears asynchronously. Finding the markup among the text content shows that it
    // was written as text.
    QTRY_VERIFY_WITH_TIMEOUT(p.run("document.body.textContent.indexOf('<img src=x') >= 0").toBool(), 10000);
    // No img element in the whole document means the tool tip did not parse the name as HTML.
    QCOMPARE(p.run("document.querySelectorAll('img').length").toInt(), 0);
    // The title is unchanged, so the inline handler never ran.
    QVERIFY(p.run("document.title").toString() != QLatin1String("hacked"));

    // A merging option keeps the charts; an empty replacing one removes them.
    p.run(ChartScript::call(QStringLiteral("myChart.setOption(%1);"), option));
    // Merging the same option again leaves two series rather than four.
    QCOMPARE(p.run("myChart.getOption().series.length").toInt(), 2);
    // An empty object combined with the replacing flag clears the option.
    p.run(ChartScript::call(QStringLiteral("myChart.setOption(%1,true);"), QJsonObject()));
    // The fallback to an empty array gives 0 when getOption has no series array at all.
    QCOMPARE(p.run("(myChart.getOption().series || []).length").toInt(), 0);
    QVERIFY2(p.page->messages.isEmpty(), qPrintable(p.page->messages.join('\n')));
}

// The page must grow with the number of charts instead of squeezing them into the view, and must
// shrink back when charts go.
void ChartPagesTest::manyMnemonicChartsGrowThePage()
{
    PageView p("qrc:/html/mnemograph.html");
    QVERIFY(p.loaded);
    QList<MnemoChartOption::Series> series;
    // Twelve series, each named by its index, with no second field and two points.
    for (int k = 0; k < 12; ++k)
        series.append({QString::number(k), QString(), {k, k + 1}});
    p.run(ChartScript::call(QStringLiteral("myChart.setOption(%1,true);"),
                            MnemoChartOption::build(series, {QStringLiteral("a"), QStringLiteral("b")})));
    QCOMPARE(p.run("myChart.getOption().series.length").toInt(), 12);
    // With twelve charts the graph element must be more than twice the 500-pixel view height, so
    // the page scrolls.
    QVERIFY(p.run("document.getElementById('graph').offsetHeight").toInt() > p.view.height() * 2);
    // Back to a few charts: the view's height again.
    series = series.mid(0, 2);
    // Replacing, not merging, so the ten dropped series are removed.
    p.run(ChartScript::call(QStringLiteral("myChart.setOption(%1,true);"),
                            MnemoChartOption::build(series, {QStringLiteral("a"), QStringLiteral("b")})));
    // With two charts the graph element fits within the view again.
    QVERIFY(p.run("document.getElementById('graph').offsetHeight").toInt() <= p.view.height());
    QVERIFY2(p.page->messages.isEmpty(), qPrintable(p.page->messages.join('\n')));
}

// A 64-bit value beyond 2^53 cannot be drawn exactly: the tool tip shows the
// drawn value beside a name that says it is rounded.
void ChartPagesTest::aRoundedValueSaysSoInTheToolTip()
{
    // The first value cannot be held exactly by a JavaScript number, which carries integers
    // exactly only up to 2^53.
    PageView p("qrc:/html/mnemograph.html");
    QVERIFY(p.loaded);
    const QList<MnemoChartOption::Series> series{
        {QStringLiteral("Counter"), QString(), {QVariant(qulonglong(18446744073709551615ULL)), QVariant(qulonglong(1))}}};
    p.run(ChartScript::call(QStringLiteral("myChart.setOption(%1,true);"),
                            MnemoChartOption::build(series, {QStringLiteral("10:00:00.000"), QStringLiteral("10:00:01.000")})));
    // Shows the tool tip for the first point of the only series, the one holding the huge value.
    p.run("myChart.dispatchAction({type: 'showTip', seriesIndex: 0, dataIndex: 0});");
    // The series name in the tool tip carries a suffix saying that the value is drawn rounded.
    QTRY_VERIFY_WITH_TIMEOUT(p.run("document.body.textContent.indexOf('Counter (drawn rounded beyond 2^53)') >= 0").toBool(),
                             10000);
    // The drawn value appears with thousands separators, 18,446,744,073,709,552,000, not as the
    // exact 64-bit value.
    QVERIFY(p.run("document.body.textContent.indexOf('18,446,744,073,709,552,000') >= 0").toBool());
    QVERIFY2(p.page->messages.isEmpty(), qPrintable(p.page->messages.join('\n')));
}

// Creates the application and runs every private slot in declaration order.
QTEST_MAIN(ChartPagesTest)
#include "tst_chartpages.moc"
