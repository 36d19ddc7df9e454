#include "watcherports.h"

#include <cstring>

namespace {

const char kWatcherName[] = "Orvigil USB";
constexpr quint8 kFtdiPort = 0;
constexpr quint8 kPortInUse = 1;

// The name field is a C string of a fixed size: compared within it, so that a
// record without its terminating zero is never read past.
bool isWatcherName(const stComInfo& port)
{
    return std::strncmp(port.Name, kWatcherName, sizeof port.Name) == 0;
}

} // namespace

QMap<quint8, stComInfo> WatcherPorts::freeWatchers(const stComInfo* ports, int count)
{
    QMap<quint8, stComInfo> watchers;
    for (int i = 0; i < count; ++i) {
        const stComInfo& port = ports[i];
        if (isWatcherName(port) && port.TypeCo == kFtdiPort && port.IsUsed != kPortInUse)
            watchers.insert(static_cast<quint8>(watchers.size()), port);
    }
    return watchers;
}
