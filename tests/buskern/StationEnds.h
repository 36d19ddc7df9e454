// What the tests of ending stations share: a bound on a call that may hang,
// the end of a station by stop or close, the process's own counts of threads
// and memory, and stations each on a simulated bus of its own.
#ifndef TESTS_BUSKERN_STATIONENDS_H
#define TESTS_BUSKERN_STATIONENDS_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "BusKern.h"
#include "SimboardProcess.h"

namespace stationends {

// The end of `call`, or of the whole test program when it has not come
// within the bound: a call that hangs holds what the test's own clean-up
// would wait for.
inline QDX_ERROR_CODE endsWithin(std::future<QDX_ERROR_CODE>& call, const std::string& what,
                                 std::chrono::seconds bound = std::chrono::duration_cast<std::chrono::seconds>(testsupport::kBound))
{
    if (call.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << what << " has not returned after " << bound.count() << " s";
        fflush(stdout);
        std::_Exit(1);
    }
    return call.get();
}

// Stops the station, or closes it and forgets its handle.
inline QDX_ERROR_CODE endStation(bool close, buskern_device_handle& h)
{
    if (!close)
        return buskern_stop_network(h);
    const QDX_ERROR_CODE rc = buskern_device_close(h);
    h = nullptr;
    return rc;
}

// A number from /proc/self/status ("Threads", "VmSize" in kB).
inline long selfStatus(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// A board file of `count` in-process boards (device type 1, indexes 0 up),
// each on a bus of its own named `name`-index, which is also its serial.
inline std::string ownBuses(const std::string& name, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        const std::string serial = name + "-" + std::to_string(i);
        lines += "sim serial=" + serial + " speed=1 bus=" + serial + "\n";
    }
    return lines;
}

} // namespace stationends

#endif
