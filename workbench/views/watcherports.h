#pragma once

#include "HLInterface.h"

#include <QMap>

// The free local watcher boards of a card-library port list: every port named
// exactly "Orvigil USB" on the FTDI D2XX link that nobody holds, keyed 0, 1,
// 2, ... in list order.
namespace WatcherPorts {

QMap<quint8, stComInfo> freeWatchers(const stComInfo* ports, int count);

} // namespace WatcherPorts
