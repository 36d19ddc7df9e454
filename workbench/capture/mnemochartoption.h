// The option of the mnemonic charts page: one line chart per chosen
// Mnemonic, stacked, all on one time axis, in the form the page's chart
// library takes.
#ifndef QUENDRIX_MNEMOCHARTOPTION_H
#define QUENDRIX_MNEMOCHARTOPTION_H

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class MnemoChartOption
{
public:
    struct Series
    {
        QString name;
        QString description;
        QList<QVariant> values; // entry i belongs to sample time i; empty: never changed
    };
    // Above this many sample times a chart gets, per bucket of samples, the
    // smallest and the largest value in the order they came, each at its own
    // sample time (every chart has its own time axis), so that a refresh
    // costs the same however long the capture.
    static constexpr int kMaxPoints = 2000;
    // Up to this many charts share the view's height; more are placed in
    // pixels and the page grows.
    static constexpr int kMaxSharedCharts = 10;

    // The option for `series` in their order; an empty object for none.
    static QJsonObject build(const QList<Series>& series, const QStringList& times);
    // A value as the chart takes it: numbers and bools as themselves (64-bit
    // integers exact up to 2^53 in magnitude, the chart library's limit, and
    // rounded beyond), anything else 0.
    static QJsonValue value(const QVariant& v);
    // Added to the name of a series that holds integers beyond 2^53 in
    // magnitude: the tool tip shows it beside the rounded value drawn.
    static QString roundedNote() { return QStringLiteral(" (drawn rounded beyond 2^53)"); }
};

#endif
