// Two stations on simulated boards, each published by its OPC UA gateway,
// for the real-client tests: starts the network and the bus arbiter like an
// application, starts both gateways on free ports, prints
// "PORTS <a> <b>" and iterates them without waiting every 5 ms until SIGTERM.
// The stations exchange plain messages; station B's application reads its
// messages at each turn, so that its received-message node shows the last.
//
//   opcua_gateway_station DIR [--cert F --key F --trust DIR] [--user NAME:PASSWORD]
//                         [--narrow-tags yes] [--simboard yes]
//
// DIR receives the station and board files. --narrow-tags adds to both
// stations a tag of every number type, in each byte order, on a field of
// 0x0101 narrower than its type (narrowTags below). --simboard serves the
// two boards from simboard in a child process, over TCP, instead of in this
// process: SIGUSR1 then kills simboard, so that both boards are lost under
// the running gateways, and the program prints "BOARDS LOST".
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
volatile sig_atomic_t boardsToLose = 0;

void onSignal(int)
{
    stopRequested = 1;
}

void onLoseBoards(int)
{
    boardsToLose = 1;
}

std::string write(const std::string& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// Tags 41 to 60, all from bit 0 of 0x0101: for each number type, the tag
// whose bytes travel most significant first (endianness 0), then the one
// whose bytes travel as the host holds them.
std::string narrowTags(int access)
{
    const struct {
        const char* type;
        int bits;
    } kFields[] = {{"UInt8", 4},   {"Int8", 4},    {"UInt16", 12}, {"Int16", 12}, {"UInt32", 20},
                   {"Int32", 20},  {"UInt64", 40}, {"Int64", 40},  {"Float", 24}, {"Double", 40}};
    std::string out;
    int id = 41;
    for (const auto& f : kFields)
        for (const int endianness : {0, 255}) {
            const std::string name = std::string("N.") + f.type + (endianness == 0 ? ".BE" : ".LE");
            out += "  <Tag><TagName>" + name + "</TagName><TagId>" + std::to_string(id++) + "</TagId><TypeName>" +
                   f.type + "</TypeName><AccessRights>" + std::to_string(access) +
                   "</AccessRights><Description>narrow</Description><Identifier>0x0101</Identifier>"
                   "<StartBit>0</StartBit><StopBit>" + std::to_string(f.bits - 1) + "</StopBit><Endianness>" +
                   std::to_string(endianness) + "</Endianness></Tag>\n";
        }
    return out;
}

std::string withTags(std::string station, const std::string& tags)
{
    const size_t end = station.find(" </Tags>");
    if (end != std::string::npos)
        station.insert(end, tags);
    return station;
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
    bool narrow = false;
    bool simboardBoards = false;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--cert"))
            settings.certificate_path = argv[i + 1];
        else if (!strcmp(argv[i], "--key"))
            settings.private_key_path = argv[i + 1];
        else if (!strcmp(argv[i], "--trust"))
            settings.trust_list_folder = argv[i + 1];
        else if (!strcmp(argv[i], "--user"))
            userArgs.push_back(argv[i + 1]);
        else if (!strcmp(argv[i], "--narrow-tags"))
            narrow = !strcmp(argv[i + 1], "yes");
        else if (!strcmp(argv[i], "--simboard"))
            simboardBoards = !strcmp(argv[i + 1], "yes");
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
    signal(SIGUSR1, onLoseBoards);
    twostations::SimboardProcess simboard;
    int32_t boardType = PCI_PCIE_TYPE;
    std::string boardLines = twostations::inProcessBoards("gateway");
    if (simboardBoards) {
        if (!simboard.start()) {
            fprintf(stderr, "simboard did not start\n");
            return 1;
        }
        boardType = USB_TYPE;
        boardLines = simboard.boardLines();
    }
    setenv("QDX_SIM_PACE", "0.05", 1);
    setenv("QDX_BOARDS", write(dir, "boards", boardLines).c_str(), 1);

    const twostations::Messages plain = twostations::Messages::Plain;
    twostations::Station a, b;
    if (a.open(boardType, 0) || b.open(boardType, 1) ||
        a.init(write(dir, "a.xml", withTags(twostations::stationA(1, plain), narrow ? narrowTags(0) : ""))) ||
        b.init(write(dir, "b.xml", withTags(twostations::stationB(1, plain), narrow ? narrowTags(1) : ""))) || buskern_start_network(a.h) ||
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
        if (boardsToLose) {
            boardsToLose = 0;
            simboard.kill_now();
            printf("BOARDS LOST\n");
            fflush(stdout);
        }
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
