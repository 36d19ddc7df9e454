#pragma once

// The benches' large design written once as a project file, and a window,
// offscreen, with that project open and its open timed: the measure the
// window's own steps on the design are set against.
#include "FS.h"
#include "largedesign.h"
#include "tovrenfile.h"
#include "ui_FS.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <functional>

namespace LargeProject {

inline QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The design with its receptions (about 21,500 items), as a project file.
inline QString path()
{
    const QString file = folder().filePath(QStringLiteral("large.tovren"));
    if (!QFile::exists(file)) {
        MainDTModel model;
        LargeDesign::build(model);
        LargeDesign::addReceptions(model);
        TovrenFile(&model).save(file);
    }
    return file;
}

inline FSSeams withoutDetection()
{
    FSSeams seams;
    seams.boardDetection = false;
    return seams;
}

// A step's time with the events it leaves (the views' layout) handled.
inline double millisecondsOf(const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

// A window with the project open, measured.
struct OpenWindow {
    FS window{nullptr, withoutDetection()};
    double openMs = 0;
    bool opened = false;
    OpenWindow()
    {
        window.show();
        opened = true;
        openMs = millisecondsOf([&] { opened = window.loadFileProject(path()); });
    }
    MainDTModel& model() const { return *window.mainDTModel; }
    // The item at these rows from the top of the design.
    QModelIndex at(std::initializer_list<int> rows) const
    {
        QModelIndex item;
        for (int row : rows)
            item = model().index(row, 0, item);
        return item;
    }
    void select(const QModelIndex& item)
    {
        window.ui->mainDTView->setCurrentIndex(window.mainDTProxyModel->mapFromSource(item));
    }
    int items() const { return model().getAllIndexes().size(); }
};

}  // namespace LargeProject
