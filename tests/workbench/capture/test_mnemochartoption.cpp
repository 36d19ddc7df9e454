// The chart option of the mnemonic graphs, compared with options written by
// hand.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "mnemochartoption.h"
#include "qt_print.h"

namespace {

// Parses a hand-written option; a parse error fails the current test with the parser's message,
// and the object is still returned (empty on failure), so the comparison that follows fails too.
QJsonObject object(const char* json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// The whole option expected for one series named "Level" with unit "tank level" and values 3 and
// 4.5. It has one grid 82% high, a y axis named "name (unit)", line and area in the same colour,
// and no "step" key.
const char* const kOneChart = R"J({
 "title": {"text": null, "subtext": null, "x": "center"},
 "tooltip": {"trigger": "axis", "axisPointer": {"animation": false}, "textStyle": {"fontSize": 12}},
 "legend": {"data": ["Level"], "x": "left"},
 "axisPointer": {"link": {"xAxisIndex": "all"}},
 "dataZoom": [{"show": true, "realtime": true, "start": 0, "end": 100, "xAxisIndex": [0]},
              {"type": "inside", "realtime": true, "start": 0, "end": 100, "xAxisIndex": [0]}],
 "grid": [{"left": 120, "right": 120, "top": "8%", "height": "82%"}],
 "xAxis": [{"gridIndex": 0, "type": "category", "boundaryGap": false, "axisLine": {"onZero": true},
            "data": ["10:00:00.000", "10:00:01.000"], "position": "bottom"}],
 "yAxis": [{"gridIndex": 0, "name": "Level (tank level)", "type": "value", "inverse": false}],
 "series": [{"name": "Level", "type": "line", "xAxisIndex": 0, "yAxisIndex": 0, "symbolSize": 6,
             "hoverAnimation": false,
             "lineStyle": {"normal": {"color": "rgb(103, 103, 237)", "width": 1}},
             "areaStyle": {"normal": {"color": "rgb(103, 103, 237)", "width": 1}},
             "data": [3, 4.5]}]
})J";

// One time per value of the two-value series used with it.
const QStringList kTimes{"10:00:00.000", "10:00:01.000"};

} // namespace

TEST(MnemoChartOption, OneChartFillsTheView)
{
    // QJsonObject equality compares every key, so one extra or missing field in the built option
    // fails the test.
    const QJsonObject option = MnemoChartOption::build({{"Level", "tank level", {3, 4.5f}}}, kTimes);
    EXPECT_EQ(option, object(kOneChart));
}

TEST(MnemoChartOption, TwoChartsShareTheTimeAxis)
{
    const QJsonObject option =
        MnemoChartOption::build({{"Level", "tank level", {3, 4.5f}}, {"Open", "valve", {false, true}}}, kTimes);
    // Each of two grids is 37% high and the second starts at 53%, that is 8% + 37% + 8%. The array
    // is wrapped in "g" because object() returns only objects.
    EXPECT_EQ(option["grid"].toArray(), object(R"J({"g": [{"left": 120, "right": 120, "top": "8%", "height": "37%"},
                                                       {"left": 120, "right": 120, "top": "53%", "height": "37%"}]})J")["g"]
                                            .toArray());
    EXPECT_EQ(option["legend"].toObject()["data"].toArray(), (QJsonArray{"Level", "Open"}));
    // The inside zoom lists both x axes, so zooming one graph zooms the other.
    EXPECT_EQ(option["dataZoom"].toArray()[1].toObject()["xAxisIndex"].toArray(), (QJsonArray{0, 1}));
    const QJsonObject second = option["series"].toArray()[1].toObject();
    EXPECT_EQ(second["xAxisIndex"].toInt(), 1);
    EXPECT_EQ(second["step"].toString(), "end"); // a Bool draws as steps
    EXPECT_EQ(second["data"].toArray(), (QJsonArray{false, true}));
    // A numeric series has no "step" key at all, not an empty one.
    EXPECT_FALSE(option["series"].toArray()[0].toObject().contains("step"));
    EXPECT_EQ(option["xAxis"].toArray()[1].toObject()["data"].toArray(), (QJsonArray{"10:00:00.000", "10:00:01.000"}));
}

TEST(MnemoChartOption, NoChartIsAnEmptyOption)
{
    EXPECT_TRUE(MnemoChartOption::build({}, kTimes).isEmpty());
}

TEST(MnemoChartOption, WideNumbersAreDrawnAsNumbers)
{
    // Unsigned 2^40, a negative long long, a double and an unsigned int keep their numbers; a byte
    // array and an invalid QVariant become 0.
    const QJsonArray data = MnemoChartOption::build(
        {{"N", "", {QVariant(qulonglong(1) << 40), QVariant(qlonglong(-5)), QVariant(2.25), QVariant(7u),
                    QVariant(QByteArray("x")), QVariant()}}},
        {"a", "b", "c", "d", "e", "f"})["series"].toArray()[0].toObject()["data"].toArray();
    EXPECT_EQ(data, (QJsonArray{double(qulonglong(1) << 40), -5, 2.25, 7, 0, 0}));
}

TEST(MnemoChartOption, ElevenChartsOrMoreGetAPositiveHeight)
{
    QList<MnemoChartOption::Series> series;
    for (int k = 0; k < 12; ++k)
        series.append({QString::number(k), "", {k}});
    const QJsonArray grids = MnemoChartOption::build(series, {"t"})["grid"].toArray();
    ASSERT_EQ(grids.size(), 12);
    for (int k = 0; k < 12; ++k) {
        const QJsonObject g = grids[k].toObject();
        EXPECT_GT(g["height"].toDouble(), 0) << k;
        if (k > 0) {
            EXPECT_GE(g["top"].toDouble(), grids[k - 1].toObject()["top"].toDouble() + g["height"].toDouble()) << k;
        }
    }
    // Ten still share the view.
    series.removeLast();
    series.removeLast();
    // With ten series, heights are still percentage strings, the tenth "1%".
    EXPECT_EQ(MnemoChartOption::build(series, {"t"})["grid"].toArray()[9].toObject()["height"].toString(), "1%");
}

TEST(MnemoChartOption, LongSeriesAreReducedToTheirExtremes)
{
    const int count = 100000;
    QStringList times;
    QList<QVariant> values;
    for (int i = 0; i < count; ++i) {
        times.append(QString::number(i));
        // Samples 500 and 510 lie far outside the 0 to 6 of i % 7, so they are the maximum and
        // minimum of bucket 5.
        values.append(i == 500 ? 1000 : (i == 510 ? -1000 : i % 7));
    }
    const QJsonObject option = MnemoChartOption::build({{"N", "", values}}, times);
    const QJsonArray axis = option["xAxis"].toArray()[0].toObject()["data"].toArray();
    const QJsonArray data = option["series"].toArray()[0].toObject()["data"].toArray();
    // Each bucket gives two points, so bucket k lands at indices 2k and 2k+1.
    EXPECT_EQ(axis.size(), MnemoChartOption::kMaxPoints);
    EXPECT_EQ(data.size(), MnemoChartOption::kMaxPoints);
    // Bucket 5 holds samples 500 to 599: its extremes, in their order, each
    // at its own time.
    EXPECT_EQ(axis[10].toString(), "500");
    // The maximum at 500 comes before the minimum at 510, so the points keep sample order, not
    // min-then-max order.
    EXPECT_EQ(axis[11].toString(), "510");
    EXPECT_EQ(data[10].toInt(), 1000);
    EXPECT_EQ(data[11].toInt(), -1000);
    // Bucket 0 (samples 0 to 99, i % 7): 0 first at sample 0, 6 first at 6.
    EXPECT_EQ(axis[0].toString(), "0");
    EXPECT_EQ(axis[1].toString(), "6");
    EXPECT_EQ(data[1].toInt(), 6);
}

TEST(MnemoChartOption, EachReducedChartDrawsItsExtremesAtTheirOwnTimes)
{
    // Two series whose extremes fall at different samples of bucket 1
    // (samples 200 to 399), and a constant one.
    const int count = 200000; // buckets of 200 samples
    QStringList times;
    QList<QVariant> rising, falling, flat;
    for (int i = 0; i < count; ++i) {
        times.append(QString::number(i));
        // In "R" the minimum 7 (at 250) precedes the maximum 9 (at 330); in "F" the maximum 3 (at
        // 201) precedes the minimum 1 (at 390). Each chart's own x axis carries its own times.
        rising.append(i == 250 ? 7 : (i == 330 ? 9 : 8));
        falling.append(i == 390 ? qulonglong(1) : (i == 201 ? qulonglong(3) : qulonglong(2)));
        // All values are true, so minimum equals maximum and the bucket falls back to its first
        // and last samples, 200 and 399.
        flat.append(true);
    }
    const QJsonObject option = MnemoChartOption::build({{"R", "", rising}, {"F", "", falling}, {"B", "", flat}}, times);
    const QJsonArray axes = option["xAxis"].toArray();
    const QJsonArray lines = option["series"].toArray();
    auto point = [&](int chart, int at) {
        return qMakePair(axes[chart].toObject()["data"].toArray()[at].toString(),
                         lines[chart].toObject()["data"].toArray()[at].toInt());
    };
    EXPECT_EQ(point(0, 2), qMakePair(QString("250"), 7));
    EXPECT_EQ(point(0, 3), qMakePair(QString("330"), 9));
    EXPECT_EQ(point(1, 2), qMakePair(QString("201"), 3));
    EXPECT_EQ(point(1, 3), qMakePair(QString("390"), 1));
    // A bucket of one value: its first and last samples.
    EXPECT_EQ(axes[2].toObject()["data"].toArray()[2].toString(), "200");
    EXPECT_EQ(axes[2].toObject()["data"].toArray()[3].toString(), "399");
}

TEST(MnemoChartOption, SixtyFourBitValuesAreExactUpToTwoToThe53)
{
    // Every integer of magnitude up to 2^53 is exact in a double.
    const qulonglong limit = qulonglong(1) << 53; // 9007199254740992
    const QList<MnemoChartOption::Series> exact{
        {"U", "", {QVariant(limit), QVariant(limit - 1)}},
        {"I", "", {QVariant(-qlonglong(limit)), QVariant(qlonglong(limit))}}};
    // Compact JSON text is checked, so the exact digits written are compared, not doubles read
    // back.
    const QString text = QString::fromUtf8(QJsonDocument(MnemoChartOption::build(exact, kTimes)).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(text.contains(R"("data":[9007199254740992,9007199254740991])")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"("data":[-9007199254740992,9007199254740992])")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"("legend":{"data":["U","I"])")) << text.toStdString();

    // Beyond: drawn rounded, and the name the tool tip shows says so.
    const QList<MnemoChartOption::Series> wide{
        {"U", "", {QVariant(limit + 1), QVariant(qulonglong(18446744073709551615ULL))}},
        {"I", "", {QVariant(qlonglong(-1)), QVariant(-qlonglong(limit) - 1)}},
        {"S", "", {QVariant(qlonglong(5)), QVariant(qlonglong(-5))}}};
    // A value beyond 2^53 in magnitude (2^53+1, the largest uint64, -2^53-1) renames its series in
    // "name" and legend; "S" keeps its name. The y axis uses the plain name with its empty unit,
    // "U ()".
    const QJsonObject option = MnemoChartOption::build(wide, kTimes);
    const QJsonArray lines = option["series"].toArray();
    EXPECT_EQ(lines[0].toObject()["name"].toString(), "U (drawn rounded beyond 2^53)");
    EXPECT_EQ(lines[1].toObject()["name"].toString(), "I (drawn rounded beyond 2^53)");
    EXPECT_EQ(lines[2].toObject()["name"].toString(), "S");
    EXPECT_EQ(option["legend"].toObject()["data"].toArray(),
              (QJsonArray{"U (drawn rounded beyond 2^53)", "I (drawn rounded beyond 2^53)", "S"}));
    EXPECT_EQ(option["yAxis"].toArray()[0].toObject()["name"].toString(), "U ()");
    // The largest uint64 becomes the double 2^64.
    EXPECT_EQ(lines[0].toObject()["data"].toArray()[1].toDouble(), 18446744073709551616.0);
    EXPECT_EQ(lines[2].toObject()["data"].toArray(), (QJsonArray{5, -5}));
}
