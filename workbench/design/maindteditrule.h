#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QVariant>

#include <functional>

class MainDTModel;

// One validated edit of a design cell as the rules of its column see it. The
// cell and its row are persistent: a rule may remove or add rows (dependants,
// mirrors, a variable's class switch) before the row of the edit, and the
// edit must still name its own row afterwards.
struct MainDTEdit
{
    QPersistentModelIndex index;  // the edited cell
    QPersistentModelIndex item;   // column 0 of the edited row
    int column = 0;               // the edited column
    quint8 itemClass = 0;    // MainDTModel::ClassT of the row
    QVariant currentValue;   // the cell's display value on entry
    QVariant valueToRecord;  // starts as the new value; a rule may replace it
    int role = 0;
};

// A rule of one design column for some item classes. The part before
// recording may replace the value to record (a refusal puts back the current
// value, an adjustment the nearest allowed value) or refuse silently, which
// records nothing at all; the part after recording makes the dependent edits.
struct MainDTEditRule
{
    enum class Verdict { Record, RefuseSilently };

    // Bit n set: the rule applies to items of class n.
    quint16 classes = 0;
    std::function<Verdict(MainDTModel&, MainDTEdit&)> beforeRecording;
    std::function<void(MainDTModel&, const MainDTEdit&)> afterRecording;

    bool appliesTo(quint8 itemClass) const { return itemClass < 16 && (classes & (1u << itemClass)); }
};
