#pragma once

// A main window over a small design for the controller panel tests: station
// A (address 1, bus arbiter with one scan table) produces 0x0101 (4 bytes)
// and sends a message to B; station B (address 2) consumes 0x0101 and takes
// the message. Both stations are bound, so the control tree shows them.
#include "FS.h"
#include "designfixture.h"
#include "mainctmodel.h"
#include "maindtmodel.h"
#include "recordingdialogs.h"
#include "ui_FS.h"

#include <QPersistentModelIndex>
#include <QStackedWidget>
#include <QTreeView>

#include <memory>

struct PanelWindow {
    RecordingDialogs dialogs;
    std::unique_ptr<FS> fs;
    QPersistentModelIndex network, segment, a, arbiter, b, output, sent, input, received;

    PanelWindow()
    {
        FSSeams seams;
        seams.dialogs = &dialogs;
        seams.boardDetection = false;
        fs = std::make_unique<FS>(nullptr, seams);
        DesignBuilder build(*fs->mainDTModel);
        network = build.network();
        segment = build.segment(network, 0);
        a = build.station(segment, 1);
        arbiter = build.arbiter(a, 0);
        build.scanTable(arbiter, 1);
        output = build.outputVariable(a, QStringLiteral("0x0101"));
        sent = build.message(output, true, 0, QStringLiteral("0x0101"), 0, QStringLiteral("0x0102"), 3);
        b = build.station(segment, 2);
        input = build.inputVariable(b, QStringLiteral("0x0101"));
        received = build.message(input, false, 0, QStringLiteral("0x0101"), 0, QStringLiteral("0x0102"));
        set(output, 34, 4);
        for (const QModelIndex& station : {a, b})
            set(station, 70, true);
    }

    MainDTModel& model() const { return *fs->mainDTModel; }
    // Design columns are written as loaded from a file; live columns as a
    // runner's write, which the model announces.
    void set(const QModelIndex& item, int column, const QVariant& value) const
    {
        if (column >= MainDTModel::FirstLiveColumn)
            model().setData(cell(item, column), value);
        else
            model().setDataWithoutControl(cell(item, column), value);
    }
    QVariant at(const QModelIndex& item, int column) const { return cell(item, column).data(); }
    // Makes the item current in the control tree, as a click would.
    void select(const QModelIndex& item) const
    {
        fs->ui->mainCTView->setCurrentIndex(fs->mainCTModel->mapFromSource(item));
    }
    int page() const { return fs->ui->controlStackedWidget->currentIndex(); }
};
