// The chart option of the mnemonic graphs, compared with options written by
// hand.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "mnemochartoption.h"

namespace {

QJsonObject object(const char* json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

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

const QStringList kTimes{"10:00:00.000", "10:00:01.000"};

} // namespace

TEST(MnemoChartOption, OneChartFillsTheView)
{
    const QJsonObject option = MnemoChartOption::build({{"Level", "tank level", {3, 4.5f}}}, kTimes);
    EXPECT_EQ(option, object(kOneChart));
}

TEST(MnemoChartOption, TwoChartsShareTheTimeAxis)
{
    const QJsonObject option =
        MnemoChartOption::build({{"Level", "tank level", {3, 4.5f}}, {"Open", "valve", {false, true}}}, kTimes);
    EXPECT_EQ(option["grid"].toArray(), object(R"J({"g": [{"left": 120, "right": 120, "top": "8%", "height": "37%"},
                                                       {"left": 120, "right": 120, "top": "53%", "height": "37%"}]})J")["g"]
                                            .toArray());
    EXPECT_EQ(option["legend"].toObject()["data"].toArray(), (QJsonArray{"Level", "Open"}));
    EXPECT_EQ(option["dataZoom"].toArray()[1].toObject()["xAxisIndex"].toArray(), (QJsonArray{0, 1}));
    const QJsonObject second = option["series"].toArray()[1].toObject();
    EXPECT_EQ(second["xAxisIndex"].toInt(), 1);
    EXPECT_EQ(second["step"].toString(), "end"); // a Bool draws as steps
    EXPECT_EQ(second["data"].toArray(), (QJsonArray{false, true}));
    EXPECT_FALSE(option["series"].toArray()[0].toObject().contains("step"));
    EXPECT_EQ(option["xAxis"].toArray()[1].toObject()["data"].toArray(), (QJsonArray{"10:00:00.000", "10:00:01.000"}));
}

TEST(MnemoChartOption, NoChartIsAnEmptyOption)
{
    EXPECT_TRUE(MnemoChartOption::build({}, kTimes).isEmpty());
}

TEST(MnemoChartOption, WideNumbersAreDrawnAsNumbers)
{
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
    EXPECT_EQ(MnemoChartOption::build(series, {"t"})["grid"].toArray()[9].toObject()["height"].toString(), "1%");
}

TEST(MnemoChartOption, LongSeriesAreReducedToTheirExtremes)
{
    const int count = 100000;
    QStringList times;
    QList<QVariant> values;
    for (int i = 0; i < count; ++i) {
        times.append(QString::number(i));
        values.append(i == 500 ? 1000 : (i == 510 ? -1000 : i % 7));
    }
    const QJsonObject option = MnemoChartOption::build({{"N", "", values}}, times);
    const QJsonArray axis = option["xAxis"].toArray()[0].toObject()["data"].toArray();
    const QJsonArray data = option["series"].toArray()[0].toObject()["data"].toArray();
    EXPECT_EQ(axis.size(), MnemoChartOption::kMaxPoints);
    EXPECT_EQ(data.size(), MnemoChartOption::kMaxPoints);
    // Bucket 5 holds samples 500 to 599: its extremes, in their order.
    EXPECT_EQ(axis[10].toString(), "500");
    EXPECT_EQ(axis[11].toString(), "599");
    EXPECT_EQ(data[10].toInt(), 1000);
    EXPECT_EQ(data[11].toInt(), -1000);
}
