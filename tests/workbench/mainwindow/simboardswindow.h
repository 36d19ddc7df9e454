#pragma once

// A main window over the simulated boards of the test's board file: the
// recording dialogs (or the test's own), no detection worker, station files
// in a temporary folder, and the two stations of the connection tests on
// demand.
#include "FS.h"
#include "recordingdialogs.h"
#include "suitesettings.h"
#include "twostationdesign.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

template <typename Dialogs>
struct SimBoardsWindowWith {
    Dialogs dialogs;
    std::unique_ptr<FS> fs;
    QTemporaryDir dir;
    TwoStations design;

    SimBoardsWindowWith()
    {
        FSSeams seams;
        seams.dialogs = &dialogs;
        seams.boardDetection = false;
        fs = std::make_unique<FS>(nullptr, seams);
        fs->ui->savePath->setText(dir.path());
        fs->fileReceptionDirectory = dir.path() + QStringLiteral("/received");
    }
    // The window goes before its folder, and the settings it wrote as it
    // closed go with it: the next window would take this folder, gone by
    // then, for its working directory and make it again for its examples.
    ~SimBoardsWindowWith()
    {
        fs.reset();
        SuiteSettings(SuiteSettings::Ferroscope).clear();
    }
    // The two stations of the connection tests, in the window's design.
    void twoStations() { design = TwoStations::build(*fs->mainDTModel); }
    void click() { fs->ui->coDecoNetworkButton->click(); }
    QStringList comboTexts(QComboBox* combo) const
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
    QString name(const QModelIndex& station) const { return cell(station, 0).data().toString(); }
    // A design cell written as a test writes it: no check, no undo step.
    void set(const QModelIndex& item, int column, const QVariant& value)
    {
        fs->mainDTModel->setDataWithoutControl(cell(item, column), value);
    }
    QVariant at(const QModelIndex& item, int column) const { return cell(item, column).data(); }
    // In the two stations' design, A sends messages from its variable, B
    // takes them on its own, and A's scan table opens a 5 ms message window.
    void messaging()
    {
        set(design.levelOut, 40, true);
        set(design.mailbox, 43, true);
        MainDTModel& model = *fs->mainDTModel;
        for (const QModelIndex& table : model.getScanTableIndexes(model.getArbiter(design.a)))
            for (int row = 0; row < model.rowCount(table); ++row) {
                const QModelIndex instruction = model.index(row, 0, table);
                if (cell(instruction, 23).data().toString() == QLatin1String("SEND_MSG"))
                    set(instruction, 26, QStringLiteral("5000"));
            }
    }
    // Connected at the test's end: disconnected before the window goes.
    void disconnectIfConnected()
    {
        if (fs->networkConnected)
            click();
    }
};

using SimBoardsWindow = SimBoardsWindowWith<RecordingDialogs>;
