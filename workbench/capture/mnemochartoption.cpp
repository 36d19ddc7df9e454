/*
 * Builds the option object for a stack of line charts that share a time axis, one chart per
 * series. build decides once, from the number of times, whether samples are reduced. Each series
 * then gets its own list of drawn samples, so each chart's x-axis data follows that series'
 * extremes. Values become JSON numbers that stay exact up to 2^53, and a series holding a larger
 * integer gets a note in its name. Grids place charts by percent up to kMaxSharedCharts and by
 * pixels beyond. Both zoom controls act on every x axis.
 */
#include "mnemochartoption.h"

#include <QJsonArray>

#include <cmath>

namespace {

const char* const kLineColour = "rgb(103, 103, 237)";

// Which samples are drawn: all of them, or per bucket of samples the ones
// that hold a series' smallest and largest values.
struct Sampling
{
    bool reduced = false;
    QList<QPair<int, int>> buckets; // first and last sample of each bucket
};

Sampling samplingOf(int count)
{
    Sampling s;
    // At or below kMaxPoints, every sample is drawn and no buckets are made.
    if (count <= MnemoChartOption::kMaxPoints)
        return s;
    s.reduced = true;
    // Two samples per bucket keep the drawn count at kMaxPoints, or one less when kMaxPoints is
    // odd.
    const int bucketCount = MnemoChartOption::kMaxPoints / 2;
    for (int b = 0; b < bucketCount; ++b) {
        const int first = int(qint64(count) * b / bucketCount);
        // The 64-bit product avoids overflow, and the buckets cover every index exactly once. A
        // count of 10 with 4 buckets gives 0–1, 2–4, 5–6 and 7–9.
        const int last = int(qint64(count) * (b + 1) / bucketCount) - 1;
        s.buckets.append(qMakePair(first, last));
    }
    return s;
}

// Values of one series compared exactly: 64-bit integers as themselves, not
// as doubles, which would make neighbours above 2^53 equal.
bool less(const QVariant& a, const QVariant& b)
{
    // The type of a picks the comparison, and b is converted to that type.
    const int type = a.userType();
    if (type == QMetaType::ULongLong || type == QMetaType::UInt)
        return a.toULongLong() < b.toULongLong();
    if (type == QMetaType::LongLong || type == QMetaType::Int)
        return a.toLongLong() < b.toLongLong();
    if (type == QMetaType::Bool)
        return !a.toBool() && b.toBool();
    return a.toDouble() < b.toDouble();
}

// The samples a chart draws: every one, or per bucket those of its smallest
// and largest values, in time order (a bucket of one value: its first and
// last samples), so that each extreme is drawn at its own time.
QList<int> drawnSamples(const QList<QVariant>& values, int count, const Sampling& s)
{
    QList<int> drawn;
    if (!s.reduced) {
        for (int i = 0; i < count; ++i)
            drawn.append(i);
        return drawn;
    }
    for (const auto& bucket : s.buckets) {
        int low = bucket.first;
        int high = bucket.first;
        // The size check guards a series shorter than the times. Past its end, low and high stay
        // at the bucket's first sample.
        for (int i = bucket.first; i <= bucket.second && i < values.size(); ++i) {
            if (less(values.at(i), values.at(low)))
                low = i;
            if (less(values.at(high), values.at(i)))
                high = i;
        }
        // When the extremes are equal (a flat bucket or a single sample), the bucket's first and
        // last samples are drawn so the line still spans it.
        if (low == high) {
            low = bucket.first;
            high = bucket.second;
        }
        // The two samples are stored in time order, whichever extreme came first.
        drawn.append(qMin(low, high));
        drawn.append(qMax(low, high));
    }
    return drawn;
}

QJsonArray axisTimes(const QStringList& times, const QList<int>& drawn)
{
    QJsonArray data;
    for (int i : drawn)
        data.append(times.at(i));
    return data;
}

QJsonArray seriesData(const QList<QVariant>& values, const QList<int>& drawn)
{
    QJsonArray data;
    // An empty series draws no points, even though its axis still gets the times.
    if (values.isEmpty())
        return data;
    for (int i : drawn)
        data.append(MnemoChartOption::value(values.value(i)));
    return data;
}

// The chart library holds numbers as doubles: integers beyond 2^53 are drawn
// rounded, and the series' name, which the tool tip shows beside each value,
// says so.
const qint64 kExactLimit = qint64(1) << 53;

bool drawnRounded(const QVariant& v)
{
    // Only the 64-bit types can exceed the limit. Int and UInt never do, and exactly 2^53 still
    // counts as exact.
    switch (v.userType()) {
    case QMetaType::ULongLong:
        return v.toULongLong() > quint64(kExactLimit);
    case QMetaType::LongLong:
        return v.toLongLong() > kExactLimit || v.toLongLong() < -kExactLimit;
    default:
        return false;
    }
}

QString drawnName(const MnemoChartOption::Series& s)
{
    // One rounded value anywhere, drawn or not, marks the whole series.
    for (const QVariant& v : s.values)
        if (drawnRounded(v))
            return s.name + MnemoChartOption::roundedNote();
    return s.name;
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
        // With n = 3, the height is (100 − 10 − 24) / 3 = 22 and the tops are 8 %, 38 % and 68 %.
        // The last chart ends at 90 %, which leaves the 10 % margin. At n = 10 the height is 1 %.
        const int height = (100 - margin - gap * n) / n;
        o.insert(QStringLiteral("top"), QString::number(gap * (k + 1) + height * k) + QLatin1Char('%'));
        o.insert(QStringLiteral("height"), QString::number(height) + QLatin1Char('%'));
    } else {
        const int gap = 50;
        const int height = 120;
        // In pixels, chart 0 starts at 50 and chart 1 at 220.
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
    case QMetaType::LongLong: {
        const qint64 i = v.toLongLong();
        // Integers within ±2^53 stay integers. Larger ones go out as doubles and are rounded.
        return i >= -kExactLimit && i <= kExactLimit ? QJsonValue(i) : QJsonValue(double(i));
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const quint64 u = v.toULongLong();
        return u <= quint64(kExactLimit) ? QJsonValue(qint64(u)) : QJsonValue(double(u));
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        // NaN and the infinities, which JSON cannot hold, become 0.
        return std::isfinite(d) ? QJsonValue(d) : QJsonValue(0);
    }
    default:
        // Any other type, including strings and an invalid variant, becomes 0.
        return 0;
    }
}

QJsonObject MnemoChartOption::build(const QList<Series>& series, const QStringList& times)
{
    const int n = series.size();
    if (n == 0)
        return QJsonObject();
    const Sampling sampling = samplingOf(times.size());

    QJsonArray names, grids, xAxes, yAxes, lines;
    for (int k = 0; k < n; ++k) {
        const Series& s = series.at(k);
        const QList<int> drawn = drawnSamples(s.values, times.size(), sampling);
        // The legend and the line use the name with its rounding note. The y axis uses the plain
        // name with its description.
        const QString name = drawnName(s);
        names.append(name);
        grids.append(grid(k, n));
        xAxes.append(QJsonObject{{QStringLiteral("gridIndex"), k},
                                 {QStringLiteral("type"), QStringLiteral("category")},
                                 {QStringLiteral("boundaryGap"), false},
                                 {QStringLiteral("axisLine"), QJsonObject{{QStringLiteral("onZero"), true}}},
                                 {QStringLiteral("data"), axisTimes(times, drawn)},
                                 {QStringLiteral("position"), QStringLiteral("bottom")}});
        yAxes.append(QJsonObject{{QStringLiteral("gridIndex"), k},
                                 {QStringLiteral("name"), s.name + QStringLiteral(" (") + s.description + QLatin1Char(')')},
                                 {QStringLiteral("type"), QStringLiteral("value")},
                                 {QStringLiteral("inverse"), false}});
        QJsonObject line{{QStringLiteral("name"), name},
                         {QStringLiteral("type"), QStringLiteral("line")},
                         {QStringLiteral("xAxisIndex"), k},
                         {QStringLiteral("yAxisIndex"), k},
                         {QStringLiteral("symbolSize"), 6},
                         {QStringLiteral("hoverAnimation"), false},
                         {QStringLiteral("lineStyle"), lineStyle()},
                         {QStringLiteral("areaStyle"), lineStyle()},
                         {QStringLiteral("data"), seriesData(s.values, drawn)}};
        // A boolean series is drawn as steps. Only the type of the last value decides this.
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
    // One visible slider and one inside zoom, both over the full range and both listing all n x
    // axes, so every chart zooms together.
    option.insert(QStringLiteral("dataZoom"), QJsonArray{zoom(true, n), zoom(false, n)});
    option.insert(QStringLiteral("grid"), grids);
    option.insert(QStringLiteral("xAxis"), xAxes);
    option.insert(QStringLiteral("yAxis"), yAxes);
    option.insert(QStringLiteral("series"), lines);
    return option;
}
