// Elementary cycles, macrocycle detection, the padding check and the donut
// drawing. Expected cycles, states and chart objects are worked out by hand
// from the frame sequences.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "capturefixture.h"
#include "chartscript.h"
#include "macrocycledonut.h"
#include "qt_print.h"

using namespace capturebytes;

namespace {

typedef QList<QList<quint16>> Cycles;

CaptureAnalyzer::Options options(bool fixedPadding, const char* padding = "9080", const char* period = "500",
                                 bool autoDetect = false)
{
    CaptureAnalyzer::Options o;
    o.fixedIdPadding = fixedPadding;
    o.paddingIdentifier = QString::fromLatin1(padding);
    o.macroSamplingPeriod = QString::fromLatin1(period);
    o.paddingAutoDetect = autoDetect;
    return o;
}

void start(CaptureFixture& c, const CaptureAnalyzer::Options& o)
{
    c.analyzer.setOptions(o);
    c.analyzer.initAnalysisContext();
}

// Identifier frames only, one block each.
void ids(CaptureFixture& c, std::initializer_list<quint16> list)
{
    for (quint16 id : list)
        c.feedOne(idDat(id));
}

const quint16 P = 0x9080;

} // namespace

struct CycleRow
{
    const char* name;
    bool fixedPadding;
    std::vector<quint16> frames;
    Cycles collected;
    QList<quint16> current;
    quint64 padding;
    quint64 idDatCounter;
};

// Listed by its name, not by its bytes, beside the test's name.
static void PrintTo(const CycleRow& row, std::ostream* os) { *os << row.name; }

class MacrocycleCycles : public ::testing::TestWithParam<CycleRow>
{
};

TEST_P(MacrocycleCycles, AreDelimitedByPaddingFrames)
{
    const CycleRow& row = GetParam();
    CaptureFixture c;
    start(c, options(row.fixedPadding));
    for (quint16 id : row.frames)
        c.feedOne(idDat(id));
    EXPECT_EQ(c.s().collectedCycles, row.collected);
    EXPECT_EQ(c.s().currentCycleIds, row.current);
    EXPECT_EQ(c.s().paddingFrameCount, row.padding);
    EXPECT_EQ(c.s().frameTypeCounters[0], row.idDatCounter);
    EXPECT_EQ(c.hooks.donutRefreshes, 0); // the clock stands still: no detection
}

INSTANTIATE_TEST_SUITE_P(
    Table, MacrocycleCycles,
    ::testing::Values(
        // The first identifier frame only sets the current identifier.
        CycleRow{"FixedPadding", true, {P, 1, 2, P, P, 3, P, 4}, {{}, {1, 2}, {3}}, {4}, 3, 5},
        // Presence identifiers pad when no fixed identifier is configured,
        // and 0x9080 is then an identifier like any other.
        CycleRow{"PresencePadding", false, {0x1401, 1, 0x1402, 2, P, 0x14FF, 4}, {{}, {1}, {2, P}}, {4}, 2, 5},
        // A capture that starts inside a cycle collects the partial cycle.
        CycleRow{"PartialFirstCycle", true, {1, 2, P, 3, P, 1}, {{2}, {3}}, {1}, 2, 4},
        // Without any padding frame everything is one cycle, never collected.
        CycleRow{"NoPaddingSeen", true, {1, 2, 3, 4}, {}, {2, 3, 4}, 0, 4}),
    [](const ::testing::TestParamInfo<CycleRow>& info) { return std::string(info.param.name); });

TEST(Macrocycle, DetectionDropsThePartialCyclesAndFindsTheRepetition)
{
    CaptureFixture c;
    start(c, options(true, "9080", "500"));
    // Cycles [3] and [1, 2] alternate; the capture starts inside [1, 2].
    ids(c, {1, 2, P, 3, P, 1, 2, P, 3, P, 1, 2, P, 3, P, 1, 2, P, 3, P, 1, 2, P});
    EXPECT_EQ(c.hooks.donutRefreshes, 0);
    const quint8 before = c.s().findTransaction(1, 0x03)->state;
    EXPECT_EQ(before, TxIdSeen | TxReplyMissing | TxEverSeen);

    c.nowMs += 501; // strictly more than the sampling period
    ids(c, {3});
    const CaptureState& s = c.s();
    // Collected [2] then [3] [1 2] three times, then [3]: the first and last
    // dropped, the rest repeats every two cycles.
    EXPECT_EQ(s.detectedMacrocycle, (Cycles{{3}, {1, 2}}));
    EXPECT_EQ(c.hooks.donutRefreshes, 1);
    EXPECT_EQ(c.hooks.statePushes, 1);
    EXPECT_EQ(s.collectedCycles, (Cycles{{1, 2}}));
    EXPECT_EQ(s.currentCycleIds, (QList<quint16>{3}));
    // Identifier and reply bits start again; "reply missing" and "seen once" stay.
    EXPECT_EQ(s.findTransaction(1, 0x03)->state, TxReplyMissing | TxEverSeen);
    EXPECT_TRUE(s.macrocycleConsistent);

    // The next boundary is inside the new period: no detection.
    ids(c, {P, 1});
    EXPECT_EQ(c.hooks.statePushes, 1);
}

TEST(Macrocycle, NewFrameErrorsKeepTheDrawingAndWarnOnce)
{
    CaptureFixture c;
    start(c, options(true, "9080", "0"));
    auto detect = [&] {
        c.nowMs += 1;
        ids(c, {P, 1});
    };
    ids(c, {1, P, 1}); // the first boundary has an empty cycle before it
    detect();
    detect();
    EXPECT_EQ(c.hooks.donutRefreshes, 2);
    c.s().errorTotal = 3; // the overview's sum
    c.s().trafficInterruptionCount = 1;
    detect();
    c.s().errorTotal = 4;
    detect();
    EXPECT_EQ(c.hooks.donutRefreshes, 2);
    ASSERT_EQ(c.hooks.reports.size(), 1u);
    EXPECT_EQ(c.hooks.reports[0].first, 2);
    EXPECT_EQ(c.hooks.reports[0].second,
              "Sondrel: Errors are detected on the FIP network. The macrocycle cannot be updated correctly.");
    EXPECT_FALSE(c.s().macrocycleConsistent);
    EXPECT_EQ(c.s().macrocycleErrorMark, 3u);
    // A period without new errors draws again; interruptions are no frame
    // errors, so more of them change nothing.
    c.s().errorTotal = 5;
    c.s().trafficInterruptionCount = 2;
    detect();
    EXPECT_EQ(c.hooks.donutRefreshes, 3);
    EXPECT_TRUE(c.s().macrocycleConsistent);
}

TEST(Macrocycle, DetectionOffNeverDraws)
{
    CaptureFixture c;
    CaptureAnalyzer::Options o = options(true, "9080", "0");
    o.macrocycleDetection = false;
    start(c, o);
    ids(c, {1, P, 1, P});
    c.nowMs += 1;
    ids(c, {1});
    EXPECT_EQ(c.hooks.donutRefreshes, 0);
    EXPECT_EQ(c.hooks.statePushes, 1);
}

struct SearchRow
{
    const char* name;
    const char* padding;
    bool autoDetect;
    int paddingAfterCheck; // feed padding frames of the current id after this check (0: never)
    std::vector<quint16> idsAfterChecks;
    std::vector<bool> pendingAfterChecks;
    std::vector<std::pair<int, QString>> reports;
};

// Listed by its name, not by its bytes, beside the test's name.
static void PrintTo(const SearchRow& row, std::ostream* os) { *os << row.name; }

class PaddingSearch : public ::testing::TestWithParam<SearchRow>
{
};

TEST_P(PaddingSearch, SwitchesBetweenTheTwoUsualIdentifiers)
{
    const SearchRow& row = GetParam();
    CaptureFixture c;
    start(c, options(true, row.padding, "100000", row.autoDetect));
    ids(c, {0x0101, 0x0100, 0x0101}); // frames flow: a check is due
    ASSERT_TRUE(c.s().paddingCheckPending);
    for (size_t i = 0; i < row.idsAfterChecks.size(); ++i) {
        c.analyzer.checkAndAutoSearchPadding();
        EXPECT_EQ(c.s().paddingId, row.idsAfterChecks[i]) << "check " << i + 1;
        EXPECT_EQ(c.s().paddingCheckPending, row.pendingAfterChecks[i]) << "check " << i + 1;
        if (int(i) + 1 == row.paddingAfterCheck)
            ids(c, {c.s().paddingId, 0x0100});
    }
    EXPECT_EQ(c.hooks.reports, row.reports);
}

const QString kUnseen = "Sondrel: Unable to detect the configured padding frame. The macrocyle cannot be reconstructed.";

INSTANTIATE_TEST_SUITE_P(
    Table, PaddingSearch,
    ::testing::Values(
        SearchRow{"GivesUpAfterTheThirdSwitch", "1234", true, 0,
                  {0x1234, 0x9080, 0x7530, 0x9080, 0x9080},
                  {true, true, true, false, false},
                  {{1, kUnseen}}},
        SearchRow{"EndsWhenThePaddingIsSeen", "1234", true, 2,
                  {0x1234, 0x9080, 0x9080, 0x9080},
                  {true, true, false, false},
                  {{1, kUnseen}, {0, "Sondrel: The automatic search for the padding frame has detected the identifier: "
                                     "ID_DAT(0x9080)"}}},
        SearchRow{"WithoutSearchWarnsOnce", "1234", false, 0, {0x1234, 0x1234}, {false, false}, {{1, kUnseen}}},
        SearchRow{"ConfiguredPaddingSeen", "0100", true, 0, {0x0100}, {false}, {}}),
    [](const ::testing::TestParamInfo<SearchRow>& info) { return std::string(info.param.name); });

TEST(PaddingSearch, ASeenPaddingIsHandedOn)
{
    CaptureFixture c;
    start(c, options(true, "0100"));
    ids(c, {0x0100, 0x0101, 0x0100});
    c.analyzer.checkAndAutoSearchPadding();
    EXPECT_EQ(c.hooks.paddings, std::vector<quint16>{0x0100});
}

// --- The donut drawing

namespace {

const QString mu = QStringLiteral("\u03bc");

QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QString::fromUtf8(json).replace("mu", mu).toUtf8()).object();
}

// A state with a detected macrocycle, 1 µs a tick and 1000 µs a cycle.
CaptureState donutState(const Cycles& macrocycle, std::initializer_list<std::pair<quint16, quint64>> durations)
{
    CaptureState s;
    s.detectedMacrocycle = macrocycle;
    s.usPerTick = 1;
    s.microcycleUs = 1000;
    for (const auto& d : durations) {
        s.identifier(d.first).idDuration = d.second;
        s.identifier(d.first).has |= IdentifierRecord::HasIdDuration;
    }
    return s;
}

bool padding(quint16 id)
{
    return id == P;
}

} // namespace

TEST(MacrocycleDonut, FirstDrawingReplacesTheInitialSlice)
{
    CaptureState s = donutState({{0x0100, 0x0101}}, {{0x0100, 100}, {0x0101, 300}});
    s.transaction(0x0100, 0x03).state = TxIdSeen | TxReplySeen | TxEverSeen;
    s.transaction(0x0100, 0x03).has |= TransactionRecord::HasState;
    const QMap<quint16, bool> answered{{0x0100, true}, {0x0101, false}};
    const MacrocycleDonut::Drawing d = MacrocycleDonut::draw(s, answered, padding, "10");
    ASSERT_FALSE(d.unchanged);
    // Macrocycle 1000 µs: 100 µs is 10 % of it and of the single cycle's share.
    const QJsonObject expected = object(R"J({
        "unload": ["muCycle[1] - padding"],
        "columns": [["muCycle[1][1] - id_dat/rp_dat(0x0100)", 10], ["muCycle[1][2] - id_dat(0x0101)", 30],
                    ["muCycle[1] - padding", 60]],
        "colors": {"muCycle[1][1] - id_dat/rp_dat(0x0100)": "#9696ff", "muCycle[1][2] - id_dat(0x0101)": "#dcdcdc",
                   "muCycle[1] - padding": "#dcdcdc"},
        "order": null})J");
    EXPECT_EQ(d.chart, expected);
    ASSERT_EQ(d.tree.size(), 1);
    EXPECT_TRUE(d.tree[0].label.isEmpty()); // one cycle: identifiers at the top level
    ASSERT_EQ(d.tree[0].ids.size(), 2);
    EXPECT_EQ(d.tree[0].ids[0].text, "0x0100");
    EXPECT_EQ(d.tree[0].ids[0].icon, MacrocycleDonut::IconWithReply);
    EXPECT_EQ(d.tree[0].ids[1].icon, MacrocycleDonut::IconWithoutReply);
    EXPECT_EQ(MacrocycleDonut::loadScript(d.chart),
              "setTimeout(function(){chart.load(" + ChartScript::json(expected) + ");},0);");

    // The same macrocycle, answers and time (within 30 %) again: no drawing.
    s.microcycleUs = 1200;
    EXPECT_TRUE(MacrocycleDonut::draw(s, answered, padding, "10").unchanged);
    // A time 30 % off is a change, and the previous slices are unloaded.
    s.microcycleUs = 1300;
    const MacrocycleDonut::Drawing again = MacrocycleDonut::draw(s, answered, padding, "10");
    ASSERT_FALSE(again.unchanged);
    EXPECT_EQ(again.chart["unload"].toArray(),
              (QJsonArray{mu + "Cycle[1][1] - id_dat/rp_dat(0x0100)", mu + "Cycle[1][2] - id_dat(0x0101)",
                          mu + "Cycle[1] - padding"}));
}

TEST(MacrocycleDonut, IdentifiersOverTheirShareLeaveAFullPaddingSlice)
{
    CaptureState s = donutState({{0x0100}, {0x0200}}, {{0x0100, 900}, {0x0200, 100}});
    const MacrocycleDonut::Drawing d = MacrocycleDonut::draw(s, {{0x0100, true}, {0x0200, true}}, padding, "10");
    // Macrocycle 2000 µs, each cycle half the donut: 900 µs is 45 % of the
    // donut and 45 of the cycle's 50 (padding 5); 100 µs leaves 45.
    const QJsonArray columns = d.chart["columns"].toArray();
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns[0].toArray()[1].toDouble(), 45.0);
    EXPECT_EQ(columns[1].toArray(), (QJsonArray{mu + "Cycle[1] - padding", 5.0}));
    EXPECT_EQ(columns[3].toArray(), (QJsonArray{mu + "Cycle[2] - padding", 45.0}));
    EXPECT_EQ(d.tree[0].label, mu + "Cycle[1]");

    CaptureState over = donutState({{0x0100, 0x0101}}, {{0x0100, 800}, {0x0101, 800}});
    const QJsonArray overColumns = MacrocycleDonut::draw(over, {}, padding, "10").chart["columns"].toArray();
    EXPECT_EQ(overColumns.last().toArray(), (QJsonArray{mu + "Cycle[1] - padding", 100.0}));
}

TEST(MacrocycleDonut, TooManySlicesDrawOneSlicePerCycle)
{
    CaptureState s = donutState({{0x0100, 0x0101}, {0x0102}}, {});
    const QMap<quint16, bool> answered{{0x0100, true}, {0x0101, true}, {0x0102, false}};
    const MacrocycleDonut::Drawing d = MacrocycleDonut::draw(s, answered, padding, "4");
    EXPECT_EQ(d.warning, "Sondrel: The macrocycle donut chart is made up of too many slices to be drawn in detail "
                         "(slices = 5).");
    EXPECT_EQ(d.chart, object(R"J({"unload": ["muCycle[1] - padding"],
        "columns": [["muCycle[1]", 50], ["muCycle[2]", 50]],
        "colors": {"muCycle[1]": "#9696ff", "muCycle[2]": "#dcdcdc"}, "order": null})J"));
    EXPECT_TRUE(s.donutSummaryDrawn);

    // The warning is shown once; the next drawing unloads the summary.
    s.detectedMacrocycle = {{0x0100, 0x0101}, {0x0103}};
    const MacrocycleDonut::Drawing next = MacrocycleDonut::draw(s, answered, padding, "4");
    EXPECT_TRUE(next.warning.isEmpty());
    EXPECT_EQ(next.chart["unload"].toArray(), (QJsonArray{mu + "Cycle[1]", mu + "Cycle[2]"}));
}

TEST(MacrocycleDonut, OneCycleOverTheLimitOnlyEmptiesTheChart)
{
    CaptureState s = donutState({{0x0100, 0x0101}}, {});
    const MacrocycleDonut::Drawing d = MacrocycleDonut::draw(s, {}, padding, "not a number");
    EXPECT_EQ(d.chart, object(R"J({"unload": ["muCycle[1] - padding"], "order": null})J"));
    EXPECT_FALSE(d.warning.isEmpty());
    EXPECT_EQ(d.tree.size(), 1);
}

TEST(MacrocycleDonut, NothingDetectedDrawsNothing)
{
    CaptureState s;
    EXPECT_TRUE(MacrocycleDonut::draw(s, {}, padding, "10").unchanged);
}

TEST(ChartScript, NamesStayInsideTheirString)
{
    const QJsonObject o{{"name", QString("a\"b\\c") + QChar(0x2028) + QChar(0x2029) + "%1"}};
    EXPECT_EQ(ChartScript::call("f(%1);", o), QString("f({\"name\":\"a\\\"b\\\\c\\u2028\\u2029%1\"});"));
}
