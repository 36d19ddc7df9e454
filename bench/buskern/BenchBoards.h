// Simulated boards for the network core benches: the board file, a session
// on one of its boards, and configuration loads with their trace silenced.
#ifndef BENCH_BUSKERN_BENCHBOARDS_H
#define BENCH_BUSKERN_BENCHBOARDS_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "FipCodeAccess.h"
#include "QdxDeviceAccess.h"
#include "fipcode/Station.h"

namespace benchboards {

// Board file with the given lines, for the whole process.
inline void useBoards(const std::string& text)
{
    char path[] = "/tmp/bench-boards-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        abort();
    close(fd);
    setenv("QDX_BOARDS", path, 1);
}

inline buskern_device_handle openSession(uint8_t index)
{
    const int32_t handle = HWX_OPEN_DEVICE(PCI_PCIE_TYPE, index);
    if (handle == -1) {
        fprintf(stderr, "board %d cannot be opened\n", index);
        abort();
    }
    buskern_device_handle session = createBusKernSession();
    getFipDeviceConf(session);
    setDeviceType(session, PCI_PCIE_TYPE);
    setDeviceIndex(session, index);
    setDeviceHandle(session, handle);
    return session;
}

inline void loadConf(buskern_device_handle session, FIP_USERCONF* conf)
{
    const FIP_DEVICECONF device = *getFipDeviceConf(session);
    const QDX_ERROR_CODE rc = LOAD_CONF(session, &device, conf);
    if (rc != 0) {
        fprintf(stderr, "configuration load failed: 0x%08x\n", rc);
        abort();
    }
}

inline void load(buskern_device_handle session, const fake::Station& station)
{
    loadConf(session, station.build());
}

// Runs `body` with standard output going nowhere (the load traces its steps).
template <class Body>
void quietly(Body body)
{
    fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    body();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

} // namespace benchboards

#endif
