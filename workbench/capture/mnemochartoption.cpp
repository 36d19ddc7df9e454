#include "mnemochartoption.h"

#include <QJsonArray>

#include <cmath>

namespace {

const char* const kLineColour = "rgb(103, 103, 237)";

// Which samples are drawn: all of them, or per bucket the first and last
// sample's times with each series' extremes.
struct Sampling
{
    bool reduced = false;
    QList<QPair<int, int>> buckets; // first and last sample of each bucket
};

Sampling samplingOf(int count)
{
    Sampling s;
    if (count <= MnemoChartOption::kMaxPoints)
        return s;
    s.reduced = true;
    const int bucketCount = MnemoChartOption::kMaxPoints / 2;
    for (int b = 0; b < bucketCount; ++b) {
        const int first = int(qint64(count) * b / bucketCount);
        const int last = int(qint64(count) * (b + 1) / bucketCount) - 1;
        s.buckets.append(qMakePair(first, last));
    }
    return s;
}

double numberOf(const QVariant& v)
{
    return v.userType() == QMetaType::Bool ? (v.toBool() ? 1 : 0) : v.toDouble();
}

QJsonArray axisTimes(const QStringList& times, const Sampling& s)
{
    QJsonArray data;
    if (!s.reduced) {
        for (const QString& t : times)
            data.append(t);
        return data;
    }
    for (const auto& bucket : s.buckets) {
        data.append(times.at(bucket.first));
        data.append(times.at(bucket.second));
    }
    return data;
}

QJsonArray seriesData(const QList<QVariant>& values, const Sampling& s)
{
    QJsonArray data;
    if (!s.reduced || values.isEmpty()) {
        for (const QVariant& v : values)
            data.append(MnemoChartOption::value(v));
        return data;
    }
    for (const auto& bucket : s.buckets) {
        int low = bucket.first;
        int high = bucket.first;
        for (int i = bucket.first; i <= bucket.second && i < values.size(); ++i) {
            if (numberOf(values.at(i)) < numberOf(values.at(low)))
                low = i;
            if (numberOf(values.at(i)) > numberOf(values.at(high)))
                high = i;
        }
        data.append(MnemoChartOption::value(values.value(qMin(low, high))));
        data.append(MnemoChartOption::value(values.value(qMax(low, high))));
    }
    return data;
}

QJsonArray indexes(int n)
{
    QJsonArray list;
    for (int k = 0; k < n; ++k)
        list.append(k);
    return list;
}

QJsonObject zoom(bool slider, int n)
{
    QJsonObject o;
    if (slider)
        o.insert(QStringLiteral("show"), true);
    else
        o.insert(QStringLiteral("type"), QStringLiteral("inside"));
    o.insert(QStringLiteral("realtime"), true);
    o.insert(QStringLiteral("start"), 0);
    o.insert(QStringLiteral("end"), 100);
    o.insert(QStringLiteral("xAxisIndex"), indexes(n));
    return o;
}

// Up to ten charts: percent of the view, with the integer layout of the page
// (gap 8, margin 10). More: pixels, so that no chart gets a height of 0 % or
// less; the page then grows to hold them.
QJsonObject grid(int k, int n)
{
    QJsonObject o{{QStringLiteral("left"), 120}, {QStringLiteral("right"), 120}};
    if (n <= MnemoChartOption::kMaxSharedCharts) {
        const int gap = 8;
        const int margin = 10;
        const int height = (100 - margin - gap * n) / n;
        o.insert(QStringLiteral("top"), QString::number(gap * (k + 1) + height * k) + QLatin1Char('%'));
        o.insert(QStringLiteral("height"), QString::number(height) + QLatin1Char('%'));
    } else {
        const int gap = 50;
        const int height = 120;
        o.insert(QStringLiteral("top"), gap * (k + 1) + height * k);
        o.insert(QStringLiteral("height"), height);
    }
    return o;
}

QJsonObject lineStyle()
{
    return QJsonObject{{QStringLiteral("normal"), QJsonObject{{QStringLiteral("color"), QLatin1String(kLineColour)},
                                                              {QStringLiteral("width"), 1}}}};
}

} // namespace

QJsonValue MnemoChartOption::value(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QJsonValue(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QJsonValue(double(v.toULongLong()));
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) ? QJsonValue(d) : QJsonValue(0);
    }
    default:
        return 0;
    }
}

QJsonObject MnemoChartOption::build(const QList<Series>& series, const QStringList& times)
{
    const int n = series.size();
    if (n == 0)
        return QJsonObject();
    const Sampling sampling = samplingOf(times.size());
    const QJsonArray axisData = axisTimes(times, sampling);

    QJsonArray names, grids, xAxes, yAxes, lines;
    for (int k = 0; k < n; ++k) {
        const Series& s = series.at(k);
        names.append(s.name);
        grids.append(grid(k, n));
        xAxes.append(QJsonObject{{QStringLiteral("gridIndex"), k},
                                 {QStringLiteral("type"), QStringLiteral("category")},
                                 {QStringLiteral("boundaryGap"), false},
                                 {QStringLiteral("axisLine"), QJsonObject{{QStringLiteral("onZero"), true}}},
                                 {QStringLiteral("data"), axisData},
                                 {QStringLiteral("position"), QStringLiteral("bottom")}});
        yAxes.append(QJsonObject{{QStringLiteral("gridIndex"), k},
                                 {QStringLiteral("name"), s.name + QStringLiteral(" (") + s.description + QLatin1Char(')')},
                                 {QStringLiteral("type"), QStringLiteral("value")},
                                 {QStringLiteral("inverse"), false}});
        QJsonObject line{{QStringLiteral("name"), s.name},
                         {QStringLiteral("type"), QStringLiteral("line")},
                         {QStringLiteral("xAxisIndex"), k},
                         {QStringLiteral("yAxisIndex"), k},
                         {QStringLiteral("symbolSize"), 6},
                         {QStringLiteral("hoverAnimation"), false},
                         {QStringLiteral("lineStyle"), lineStyle()},
                         {QStringLiteral("areaStyle"), lineStyle()},
                         {QStringLiteral("data"), seriesData(s.values, sampling)}};
        if (!s.values.isEmpty() && s.values.last().userType() == QMetaType::Bool)
            line.insert(QStringLiteral("step"), QStringLiteral("end"));
        lines.append(line);
    }
    QJsonObject option;
    option.insert(QStringLiteral("title"), QJsonObject{{QStringLiteral("text"), QJsonValue::Null},
                                                       {QStringLiteral("subtext"), QJsonValue::Null},
                                                       {QStringLiteral("x"), QStringLiteral("center")}});
    option.insert(QStringLiteral("tooltip"),
                  QJsonObject{{QStringLiteral("trigger"), QStringLiteral("axis")},
                              {QStringLiteral("axisPointer"), QJsonObject{{QStringLiteral("animation"), false}}},
                              {QStringLiteral("textStyle"), QJsonObject{{QStringLiteral("fontSize"), 12}}}});
    option.insert(QStringLiteral("legend"), QJsonObject{{QStringLiteral("data"), names}, {QStringLiteral("x"), QStringLiteral("left")}});
    option.insert(QStringLiteral("axisPointer"),
                  QJsonObject{{QStringLiteral("link"), QJsonObject{{QStringLiteral("xAxisIndex"), QStringLiteral("all")}}}});
    option.insert(QStringLiteral("dataZoom"), QJsonArray{zoom(true, n), zoom(false, n)});
    option.insert(QStringLiteral("grid"), grids);
    option.insert(QStringLiteral("xAxis"), xAxes);
    option.insert(QStringLiteral("yAxis"), yAxes);
    option.insert(QStringLiteral("series"), lines);
    return option;
}
