#pragma once

// A design of two stations on one segment for connection tests: A (address
// 1) holds the bus arbiter, whose scan table polls 0x0101 and 0x0102, and
// produces 0x0101 with a message to B; B (address 2) consumes 0x0101 and
// produces 0x0102, which takes A's messages. The station files are written
// from this design, into the host's configuration directory.
#include "designfixture.h"

#include <QPersistentModelIndex>

struct TwoStationDesign {
    FakeHost host;
    MainDTModel model{nullptr, &host};
    QPersistentModelIndex a, b, levelOut, levelIn, mailbox, toB, fromA;

    explicit TwoStationDesign(const QString& directory)
    {
        host.configurationPath = directory;
        DesignBuilder build(model);
        const QPersistentModelIndex segment = build.segment(build.network(), 0);
        a = build.station(segment, 1);
        const QPersistentModelIndex table = build.scanTable(build.arbiter(a, 0), 1);
        build.instruction(table, QStringLiteral("SEND_ID_DAT"), QStringLiteral("0x0101"));
        build.instruction(table, QStringLiteral("SEND_ID_DAT"), QStringLiteral("0x0102"));
        build.instruction(table, QStringLiteral("SEND_MSG"));
        build.instruction(table, QStringLiteral("NEXT_MACRO"));
        levelOut = build.outputVariable(a, QStringLiteral("0x0101"));
        toB = build.message(levelOut, true, 0, QStringLiteral("0x0101"), 0, QStringLiteral("0x0102"));
        b = build.station(segment, 2);
        levelIn = build.inputVariable(b, QStringLiteral("0x0101"));
        mailbox = build.outputVariable(b, QStringLiteral("0x0102"));
        fromA = build.message(mailbox, false, 0, QStringLiteral("0x0101"), 0, QStringLiteral("0x0102"));
        model.setDataWithoutControl(cell(levelOut, 34), 2);
    }

    QVariant at(const QModelIndex& item, int column) const { return cell(item, column).data(); }
};
