// Two stations on simulated boards, each published by its OPC UA gateway,
// for the real-client tests: starts the network and the bus arbiter like an
// application, starts both gateways on free ports, prints
// "PORTS <a> <b>" and iterates them without waiting every 5 ms until SIGTERM.
// The stations exchange plain messages; station B's application reads its
// messages at each turn, so that its received-message node shows the last.
//
//   opcua_gateway_station DIR [--cert F --key F --trust DIR] [--user NAME:PASSWORD]
//
// DIR receives the station and board files.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BusKern.h"
#include "BusKernMemMng.h"
#include "BusKernOpcua.h"
#include "FipContext.h"
#include "TwoStations.h"

#include <open62541/server.h>

namespace {

volatile sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

std::string write(const std::string& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

int portOf(buskern_device_handle h)
{
    const UA_ServerConfig* config = (const UA_ServerConfig*)getFipContext(h)->opcua_config;
    const UA_String& url = config->networkLayers[0].discoveryUrl;
    const std::string s((const char*)url.data, url.length);
    return std::atoi(s.substr(s.rfind(':') + 1).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    FIP_OPCUA_CONF settings = {};
    std::vector<std::string> userArgs;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--cert"))
            settings.certificate_path = argv[i + 1];
        else if (!strcmp(argv[i], "--key"))
            settings.private_key_path = argv[i + 1];
        else if (!strcmp(argv[i], "--trust"))
            settings.trust_list_folder = argv[i + 1];
        else if (!strcmp(argv[i], "--user"))
            userArgs.push_back(argv[i + 1]);
    }
    settings.encryption = settings.private_key_path != nullptr;
    std::vector<FIP_OPCUA_USER> users;
    for (std::string& u : userArgs) {
        const size_t colon = u.find(':');
        if (colon == std::string::npos)
            continue;
        u[colon] = '\0';
        users.push_back({u.c_str(), u.c_str() + colon + 1});
    }
    settings.nb_users = uint16_t(users.size());
    settings.users = users.data();

    prctl(PR_SET_PDEATHSIG, SIGTERM);
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    setenv("QDX_SIM_PACE", "0.05", 1);
    setenv("QDX_BOARDS", write(dir, "boards", twostations::inProcessBoards("gateway")).c_str(), 1);

    const twostations::Messages plain = twostations::Messages::Plain;
    twostations::Station a, b;
    if (a.open(PCI_PCIE_TYPE, 0) || b.open(PCI_PCIE_TYPE, 1) ||
        a.init(write(dir, "a.xml", twostations::stationA(1, plain))) ||
        b.init(write(dir, "b.xml", twostations::stationB(1, plain))) || buskern_start_network(a.h) ||
        buskern_start_network(b.h) || buskern_start_ba(a.h, 1)) {
        fprintf(stderr, "stations did not start\n");
        return 1;
    }
    if (buskern_opcua_run_startup(a.h, 0, &settings) || buskern_opcua_run_startup(b.h, 0, &settings)) {
        fprintf(stderr, "gateways did not start\n");
        return 1;
    }
    printf("PORTS %d %d\n", portOf(a.h), portOf(b.h));
    fflush(stdout);
    while (!stopRequested) {
        buskern_opcua_run_iterate(a.h, 0, nullptr);
        buskern_opcua_run_iterate(b.h, 0, nullptr);
        FIP_MSG received;
        while (buskern_read_msg(b.h, &received) == 0) {
        }
        usleep(5000);
    }
    buskern_opcua_run_shutdown(a.h);
    buskern_opcua_run_shutdown(b.h);
    return 0;
}
