// The station files of the test network (see sta.h).
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "sta.h"

namespace perf {

namespace {

// Indexed by station * 4 + speed code.
const char* const sta_xml_path[] = {
    "../xml/sta0_tst_perf_31K25.xml", "../xml/sta0_tst_perf_1M.xml",
    "../xml/sta0_tst_perf_2M5.xml",   "../xml/sta0_tst_perf_5M.xml",
    "../xml/sta1_tst_perf_31K25.xml", "../xml/sta1_tst_perf_1M.xml",
    "../xml/sta1_tst_perf_2M5.xml",   "../xml/sta1_tst_perf_5M.xml",
};

// The folder of the running program, with its trailing '/'; empty when unknown.
std::string programFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = '\0';
    const char* slash = strrchr(path, '/');
    return slash == nullptr ? "" : std::string(path, static_cast<size_t>(slash - path + 1));
}

} // namespace

const char* station_file(uint8_t station, uint8_t speed)
{
    static std::string chosen;
    const char* relative = sta_xml_path[(station == 0 ? 0 : 4) + (speed & 3)];
    const std::string folder = programFolder();
    const std::string beside = folder + relative;
    chosen = !folder.empty() && access(beside.c_str(), R_OK) == 0 ? beside : relative;
    return chosen.c_str();
}

} // namespace perf
