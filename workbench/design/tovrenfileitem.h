#pragma once

#include "tovrenfile.h"

#include <QPair>
#include <QString>
#include <QVector>

// One item read from a project file, with the cells it sets.
struct TovrenFile::Item {
    int itemClass = -1;
    qint64 line = 0;
    QVector<QPair<int, QString>> cells;
    QVector<Item> children;
};
