#pragma once

#include <QHash>
#include <QList>
#include <QModelIndex>

class MainDTModel;
class TreeItem;

// What the station files need from the whole design, taken in one walk: the
// stations, the producer of each identifier and the Mnemonics that describe
// each producer's data. Lists follow the order of the design queries
// (descending index order), so that files, variables and tags come out in
// the order the queries give them.
struct StationXmlSources {
    QList<QModelIndex> stations;
    // For each identifier, the Output Variable that the query by identifier
    // would give first.
    QHash<quint16, QModelIndex> producers;
    // The Mnemonics of the design, grouped by the item two levels above them
    // (a variable or a message, through its Data Rendering).
    QHash<const TreeItem*, QList<QModelIndex>> mnemonics;

    static StationXmlSources collect(const MainDTModel& model);
};
