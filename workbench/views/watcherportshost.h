#pragma once

#include "HLInterface.h"

#include <QMap>

// What the watcher selection dialog asks of the main window: the free local
// watcher boards, keyed 0, 1, 2, ... in the order of the card library's port
// list. The main window implements it; tests give a fake.
class WatcherPortsHost
{
public:
    virtual ~WatcherPortsHost() = default;

    virtual QMap<quint8, stComInfo> updateOrvigilList() = 0;
};
