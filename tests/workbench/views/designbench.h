#pragma once

#include "propertypanelfixture.h"

#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

// A design built from the items box as a new user builds one: a network
// with one segment, two stations, an arbiter with a scan table and an
// instruction on the first, and an Output Variable on each station; with the
// property panel's editors over it.
struct Bench {
    Bench();

    // The dropped item, as the model focuses it.
    QPersistentModelIndex drop(const QString& kind, const QModelIndex& target);
    // Selects the item and puts `input` into the editor of a panel cell.
    void edit(const QModelIndex& item, int row, int child, const QString& input);
    void edit(const QModelIndex& item, int row, const QString& input) { edit(item, row, -1, input); }
    QString lastMessage() const;
    // A Mnemonic of the type on a new Data Rendering of the owner.
    QPersistentModelIndex mnemonic(const QModelIndex& owner, const QString& type);

    FakeHost host;
    MainDTModel design{nullptr, &host};
    PropertyWindow window{design};
    QObject owner;
    SettingsDTDelegate delegate{&owner, &window};
    QPersistentModelIndex focused;
    QPersistentModelIndex network, segment, station, station2, table, instruction, output, output2;
};

// Columns 0 to 66 of every item as texts, which is what a project file keeps.
QStringList designTexts(MainDTModel& model);

// Reads every station file of a folder with the network core's own reader;
// an empty text when all of them read, otherwise the first refusal.
QString readStationFiles(const QString& folder, int* count = nullptr);
