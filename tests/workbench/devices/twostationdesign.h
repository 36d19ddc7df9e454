#pragma once

// A design of two stations on one segment for connection tests: A (address
// 1) holds the bus arbiter, whose scan table polls 0x0101 and 0x0102, and
// produces 0x0101 with a message to B; B (address 2) consumes 0x0101 and
// produces 0x0102, which takes A's messages.
#include "designfixture.h"

#include <QFile>
#include <QPersistentModelIndex>

// A directory path under `parent` that cannot be made: a file stands there.
// Empty when the file could not be made.
inline QString blockedDirectory(const QString& parent)
{
    const QString path = parent + QStringLiteral("/blocked");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) ? path : QString();
}

struct TwoStations {
    QPersistentModelIndex a, b, levelOut, levelIn, mailbox, toB, fromA;

    // Adds the network to the model's design.
    static TwoStations build(MainDTModel& model)
    {
        TwoStations design;
        DesignBuilder build(model);
        const QPersistentModelIndex segment = build.segment(build.network(), 0);
        design.a = build.station(segment, 1);
        const QPersistentModelIndex table = build.scanTable(build.arbiter(design.a, 0), 1);
        build.instruction(table, QStringLiteral("SEND_ID_DAT"), QStringLiteral("0x0101"));
        build.instruction(table, QStringLiteral("SEND_ID_DAT"), QStringLiteral("0x0102"));
        build.instruction(table, QStringLiteral("SEND_MSG"));
        build.instruction(table, QStringLiteral("NEXT_MACRO"));
        design.levelOut = build.outputVariable(design.a, QStringLiteral("0x0101"));
        design.toB = build.message(design.levelOut, true, 0, QStringLiteral("0x0101"), 0, QStringLiteral("0x0102"));
        design.b = build.station(segment, 2);
        design.levelIn = build.inputVariable(design.b, QStringLiteral("0x0101"));
        design.mailbox = build.outputVariable(design.b, QStringLiteral("0x0102"));
        design.fromA = build.message(design.mailbox, false, 0, QStringLiteral("0x0101"), 0, QStringLiteral("0x0102"));
        model.setDataWithoutControl(cell(design.levelOut, 34), 2);
        return design;
    }
};

// The two stations in a model of their own, whose station files go into
// `directory`.
struct TwoStationDesign : TwoStations {
    FakeHost host;
    MainDTModel model{nullptr, &host};

    explicit TwoStationDesign(const QString& directory)
    {
        host.configurationPath = directory;
        static_cast<TwoStations&>(*this) = TwoStations::build(model);
    }

    QVariant at(const QModelIndex& item, int column) const { return cell(item, column).data(); }
};
