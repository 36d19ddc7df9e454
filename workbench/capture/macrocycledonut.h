// The macrocycle donut: what a detected macrocycle looks like as the slices
// of the chart page (one slice per identifier and a padding slice per
// elementary cycle, or one slice per elementary cycle when the detail has too
// many slices) and as the tree beside it. It paints nothing: the main window
// runs the chart object in its web view and fills the tree from the result.
#ifndef QUENDRIX_MACROCYCLEDONUT_H
#define QUENDRIX_MACROCYCLEDONUT_H

#include <functional>

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include "capturestate.h"

class MacrocycleDonut
{
public:
    // The picture beside an identifier of the tree.
    enum Icon { IconWithoutReply, IconWithReply, IconWithReplyWarning };
    struct TreeId
    {
        QString text; // "0x%04x"
        Icon icon = IconWithoutReply;
    };
    struct TreeCycle
    {
        QString label; // "μCycle[k]"; no cycle item when the macrocycle has one cycle
        QList<TreeId> ids;
    };
    struct Drawing
    {
        bool unchanged = true;   // nothing to do: the chart and the tree stay
        QList<TreeCycle> tree;
        QJsonObject chart;       // the object handed to chart.load()
        QString warning;         // level 1 message to show, when not empty
    };

    // Builds the drawing of s.detectedMacrocycle and, unless it is unchanged,
    // records it as drawn in `s` (drawn copies, time, drawing flags).
    // `maxSlices` is the slice limit's text (not a number: 0).
    static Drawing draw(CaptureState& s, const QMap<quint16, bool>& answeredIds,
                        const std::function<bool(quint16)>& isPaddingId, const QString& maxSlices);

    // The script that hands `chart` to the page's chart.
    static QString loadScript(const QJsonObject& chart);

    static QString cycleLabel(int k);
};

#endif
