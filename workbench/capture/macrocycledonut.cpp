/*
 * Turns the macrocycle detected in CaptureState into a chart object and a tree for the donut, and
 * writes what was drawn back into the state. draw compares the macrocycle, the answered map and
 * the macrocycle time with the copies from the last drawing, and returns an unchanged drawing when
 * all three match. Otherwise it builds detail columns and summary columns and picks one set by the
 * slice limit. It also adds the names of the old slices to unload. loadScript wraps the object in
 * a deferred chart.load call.
 */
#include "macrocycledonut.h"

#include <QJsonArray>

#include "FipAnalyze.h"
#include "chartscript.h"

namespace {

const char* const kGrey = "#dcdcdc";
const char* const kBlue = "#9696ff";

struct Columns
{
    QJsonArray columns;
    QJsonObject colors;
};

QString idName(quint16 id, bool answered)
{
    // The name is also the slice's key for colours and removal. unloadList rebuilds it from the
    // answered flag of the previous drawing.
    return answered ? QString::asprintf("id_dat/rp_dat(0x%04x)", id) : QString::asprintf("id_dat(0x%04x)", id);
}

MacrocycleDonut::Icon iconOf(const CaptureState& s, quint16 id)
{
    const TransactionRecord* tx = s.findTransaction(id, 0x03);
    // With no record, or no HasState bit, the state is 0, which gives the without-reply icon.
    const quint8 state = (tx && (tx->has & TransactionRecord::HasState)) ? tx->state : 0;
    if ((state & TxIdSeen) && (state & TxReplySeen))
        return (state & TxReplyMissing) ? MacrocycleDonut::IconWithReplyWarning : MacrocycleDonut::IconWithReply;
    return MacrocycleDonut::IconWithoutReply;
}

quint64 idDuration(const CaptureState& s, quint16 id)
{
    const IdentifierRecord& record = s.identifiers[id];
    return (record.has & IdentifierRecord::HasIdDuration) ? record.idDuration : 0;
}

// The names of the previous drawing's slices, which the page removes.
QJsonArray unloadList(const CaptureState& s)
{
    QJsonArray names;
    // When nothing has been drawn yet, only the padding slice of the first cycle is listed for
    // removal.
    if (s.drawnMacrocycle.isEmpty()) {
        names.append(MacrocycleDonut::cycleLabel(1) + QStringLiteral(" - padding"));
        return names;
    }
    for (int k = 1; k <= s.drawnMacrocycle.size(); ++k) {
        const QString label = MacrocycleDonut::cycleLabel(k);
        // After a summary drawing the slices were one per cycle, so only the cycle labels are
        // removed.
        if (s.donutSummaryDrawn) {
            names.append(label);
            continue;
        }
        const QList<quint16>& cycle = s.drawnMacrocycle.at(k - 1);
        for (int j = 1; j <= cycle.size(); ++j) {
            const quint16 id = cycle.at(j - 1);
            names.append(label + QStringLiteral("[%1] - ").arg(j) + idName(id, s.drawnAnsweredIds.value(id)));
        }
        names.append(label + QStringLiteral(" - padding"));
    }
    return names;
}

} // namespace

QString MacrocycleDonut::cycleLabel(int k)
{
    return QStringLiteral("\u03bcCycle[%1]").arg(k);
}

MacrocycleDonut::Drawing MacrocycleDonut::draw(CaptureState& s, const QMap<quint16, bool>& answeredIds,
                                               const std::function<bool(quint16)>& isPaddingId,
                                               const QString& maxSlices)
{
    Drawing drawing;
    const QList<QList<quint16>>& macrocycle = s.detectedMacrocycle;
    const int n = macrocycle.size();
    if (n == 0)
        return drawing;

    s.macrocycleUs = float(n) * s.microcycleUs;
    // The tolerance is 30 % of the last drawn time. A drawn 1000 µs gives an open window of 700 to
    // 1300 µs. When the drawn time is 0 the window is empty, so stable is false.
    const float tolerance = s.drawnMacrocycleUs * 30 / 100;
    const bool stable = s.drawnMacrocycleUs - tolerance < s.macrocycleUs && s.macrocycleUs < s.drawnMacrocycleUs + tolerance;
    if (FipAnalyze::areMacrocyclesEqual(s.drawnMacrocycle, macrocycle) && s.drawnAnsweredIds == answeredIds && stable)
        return drawing;
    drawing.unchanged = false;
    s.drawnMacrocycleUs = s.macrocycleUs;
    // Every cycle gets an equal share of the ring: four cycles give 25 each.
    const float share = 100.0f / float(n);

    Columns detail;
    Columns summary;
    for (int k = 1; k <= n; ++k) {
        const QString label = cycleLabel(k);
        TreeCycle treeCycle;
        treeCycle.label = n > 1 ? label : QString();
        float sum = 0;
        bool allAnswered = true;
        const QList<quint16>& cycle = macrocycle.at(k - 1);
        for (int j = 1; j <= cycle.size(); ++j) {
            const quint16 id = cycle.at(j - 1);
            // A padding identifier adds an empty column, which still counts toward the slice
            // limit. It adds no colour, tree item or bus time.
            if (isPaddingId(id)) {
                detail.columns.append(QJsonArray());
                continue;
            }
            const bool answered = answeredIds.value(id);
            allAnswered = allAnswered && answered;
            const QString key = label + QStringLiteral("[%1] - ").arg(j) + idName(id, answered);
            detail.colors.insert(key, QLatin1String(answered ? kBlue : kGrey));
            treeCycle.ids.append(TreeId{QString::asprintf("0x%04x", id), iconOf(s, id)});
            const float busUs = float(idDuration(s, id)) * s.usPerTick;
            const float value = s.macrocycleUs != 0 ? busUs * 100 / s.macrocycleUs : 0;
            // value is the identifier's bus time as a percent of the macrocycle, and sum adds the
            // same time scaled to this cycle's share. With a share of 25, a 1000 µs microcycle and
            // 200 µs on the bus, sum grows by 5.
            sum += s.microcycleUs != 0 ? busUs * share / s.microcycleUs : 0;
            detail.columns.append(QJsonArray{key, double(value)});
        }
        const QString padding = label + QStringLiteral(" - padding");
        // The padding fills the cycle up to its share. When the identifiers overrun the share, the
        // padding becomes a full share instead of going negative.
        detail.columns.append(QJsonArray{padding, double(sum < share ? share - sum : share)});
        detail.colors.insert(padding, QLatin1String(kGrey));
        if (n > 1) {
            summary.columns.append(QJsonArray{label, double(share)});
            summary.colors.insert(label, QLatin1String(allAnswered ? kBlue : kGrey));
        }
        drawing.tree.append(treeCycle);
    }

    drawing.chart.insert(QStringLiteral("unload"), unloadList(s));
    const Columns* drawn = nullptr;
    // toUInt gives 0 for text that is no number, so any non-empty detail is then over the limit.
    const uint limit = maxSlices.toUInt();
    if (uint(detail.columns.size()) > limit) {
        // The warning appears once, and appears again only after a detail drawing has fitted and
        // reset the flag.
        if (!s.donutSliceWarningShown)
            drawing.warning = QString::asprintf("Sondrel: The macrocycle donut chart is made up of too many slices to be "
                                                "drawn in detail (slices = %d).",
                                                int(detail.columns.size()));
        // A summary needs at least two cycles. If it is also over the limit, no columns or colours
        // are sent, only unload and order.
        if (n >= 2 && uint(summary.columns.size()) <= limit) {
            drawn = &summary;
            s.donutSummaryDrawn = true;
        }
        s.donutSliceWarningShown = true;
    } else {
        drawn = &detail;
        s.donutSummaryDrawn = false;
        s.donutSliceWarningShown = false;
    }
    if (drawn) {
        drawing.chart.insert(QStringLiteral("columns"), drawn->columns);
        drawing.chart.insert(QStringLiteral("colors"), drawn->colors);
    }
    drawing.chart.insert(QStringLiteral("order"), QJsonValue::Null);
    // The drawn copies are overwritten only after unloadList has read the old ones.
    s.drawnMacrocycle = macrocycle;
    s.drawnAnsweredIds = answeredIds;
    return drawing;
}

QString MacrocycleDonut::loadScript(const QJsonObject& chart)
{
    // setTimeout with 0 delays the load until the current script has returned.
    return ChartScript::call(QStringLiteral("setTimeout(function(){chart.load(%1);},0);"), chart);
}
