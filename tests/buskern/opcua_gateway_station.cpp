// Two stations on simulated boards, each published by its OPC UA gateway,
// for the real-client tests: starts the network and the bus arbiter like an
// application, starts both gateways on free ports, prints
// "PORTS <a> <b>" and iterates them without waiting every 5 ms until SIGTERM.
// The stations exchange plain messages; station B's application reads its
// messages at each turn, so that its received-message node shows the last.
//
//   opcua_gateway_station DIR [--cert F --key F --trust DIR] [--user NAME:PASSWORD]
//                         [--narrow-tags yes] [--simboard yes] [--own-reads no] [--own-writes yes]
//
// DIR receives the station and board files. --narrow-tags adds to both
// stations a tag of every number type, in each byte order, on a field of
// 0x0101 narrower than its type (narrowTags below). --simboard serves the
// two boards from simboard in a child process, over TCP, instead of in this
// process, on ports of its own, and gives the gateways ports of their own:
// SIGUSR1 then kills simboard, so that both boards are lost under the
// running gateways, and the program prints "BOARDS LOST"; an iteration of
// a gateway that answers another code than the one before prints
// "ITERATE A <code>" (or B). Before "PORTS" the program then prints
// "SIMBOARD <pid>", so that a test may stop simboard (SIGSTOP) and let it
// go on (SIGCONT) under the gateways. --own-reads no leaves out the
// application's own reads of B's messages, so that the loop does nothing
// but iterate.
// --own-writes yes makes the application write B's own variable 0x0102
// (buskern_write_var_by_id) every 100 ms, as a program that drives its
// station does, and print "SLOWEST PASS <ms>" (the longest turn of its loop)
// at SIGTERM before the shutdown line.
// SIGUSR2 serves the boards again where they were and brings the stations
// and gateways up again as the program hosting a gateway does (closes the
// sessions, opens, loads and starts the boards, starts the gateways on
// their ports), then prints "GATEWAYS BACK". On TCP boards the application
// writes 0x0101 and sends A's message at every bring-up (writeValues). At
// SIGTERM the gateways are shut down, one more iteration is made, and the
// program prints "SHUTDOWN <a> <b> ITERATE <a> <b> NEXT <next>".
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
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
#include "FreePort.h"
#include "TwoStations.h"

#include <open62541/server.h>

namespace {

volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t boardsToLose = 0;
volatile sig_atomic_t boardsToBringBack = 0;

void onSignal(int)
{
    stopRequested = 1;
}

void onLoseBoards(int)
{
    boardsToLose = 1;
}

void onBringBoardsBack(int)
{
    boardsToBringBack = 1;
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

// The application's own writes, as a program hosting the gateway makes
// them (no client session): on TCP boards, where the stations may be
// brought up again, each bring-up numbers its values, so that a client tells
// them from the last ones: 0x0101 = n 22 33 44 55 66 77 88 (T.Word n22h) and
// the message "hello n" from A to B.
bool writeValues(buskern_device_handle a, int n)
{
    UA_Server* server = (UA_Server*)getFipContext(a)->opcua_server;
    uint8_t data[8] = {uint8_t(n), 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const std::string text = "hello " + std::to_string(n);
    UA_ByteString variable{sizeof data, data}, message{text.size(), (UA_Byte*)text.data()};
    UA_Variant value;
    UA_Variant_setScalar(&value, &variable, &UA_TYPES[UA_TYPES_BYTESTRING]);
    if (UA_Server_writeValue(server, UA_NODEID_NUMERIC(1, 20000 + 0x0101), value) != UA_STATUSCODE_GOOD)
        return false;
    UA_Variant_setScalar(&value, &message, &UA_TYPES[UA_TYPES_BYTESTRING]);
    return UA_Server_writeValue(server, UA_NODEID_STRING(1, const_cast<char*>("0101hTo0102h")), value) ==
           UA_STATUSCODE_GOOD;
}

// The two stations and their gateways, brought up as an application does,
// and again after their boards were lost.
struct Pair {
    std::string dir;
    FIP_OPCUA_CONF settings = {};
    bool narrow = false;
    int32_t boardType = PCI_PCIE_TYPE;
    std::string boardLines = twostations::inProcessBoards("gateway");
    // Ports of the gateways on TCP boards, the same at every bring-up; 0:
    // ports the server takes.
    std::vector<uint16_t> gatewayPorts = {0, 0};
    int bringUps = 0;
    twostations::Station a, b;

    bool bringUp()
    {
        const twostations::Messages plain = twostations::Messages::Plain;
        if (a.open(boardType, 0) || b.open(boardType, 1) ||
            a.init(write(dir, "a.xml", withTags(twostations::stationA(1, plain), narrow ? narrowTags(0) : ""))) ||
            b.init(write(dir, "b.xml", withTags(twostations::stationB(1, plain), narrow ? narrowTags(1) : ""))) ||
            buskern_start_network(a.h) || buskern_start_network(b.h) || buskern_start_ba(a.h, 1)) {
            fprintf(stderr, "stations did not start\n");
            return false;
        }
        if (buskern_opcua_run_startup(a.h, gatewayPorts[0], &settings) ||
            buskern_opcua_run_startup(b.h, gatewayPorts[1], &settings)) {
            fprintf(stderr, "gateways did not start\n");
            return false;
        }
        ++bringUps;
        if (boardType == USB_TYPE && !writeValues(a.h, bringUps)) {
            fprintf(stderr, "values not written\n");
            return false;
        }
        return true;
    }
    void close()
    {
        for (twostations::Station* s : {&a, &b}) {
            buskern_device_close(s->h);
            s->h = nullptr;
        }
    }
};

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
    bool ownReads = true;
    bool ownWrites = false;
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
        else if (!strcmp(argv[i], "--own-reads"))
            ownReads = strcmp(argv[i + 1], "no") != 0;
        else if (!strcmp(argv[i], "--own-writes"))
            ownWrites = !strcmp(argv[i + 1], "yes");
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
    signal(SIGUSR2, onBringBoardsBack);
    twostations::SimboardProcess simboard;
    Pair pair;
    pair.dir = dir;
    pair.settings = settings;
    pair.narrow = narrow;
    std::vector<uint16_t> boardPorts;
    if (simboardBoards) {
        boardPorts = {testsupport::freePort(), testsupport::freePort()};
        pair.gatewayPorts = {testsupport::freePort(), testsupport::freePort()};
        if (!simboard.start(2, 1, boardPorts)) {
            fprintf(stderr, "simboard did not start\n");
            return 1;
        }
        pair.boardType = USB_TYPE;
        pair.boardLines = simboard.boardLines();
    }
    setenv("QDX_SIM_PACE", "0.05", 1);
    setenv("QDX_BOARDS", write(dir, "boards", pair.boardLines).c_str(), 1);
    if (!pair.bringUp())
        return 1;
    if (simboardBoards)
        printf("SIMBOARD %d\n", int(simboard.pid()));
    printf("PORTS %d %d\n", portOf(pair.a.h), portOf(pair.b.h));
    fflush(stdout);
    QDX_ERROR_CODE lastCode[2] = {0, 0};
    using Clock = std::chrono::steady_clock;
    Clock::duration slowest{};
    Clock::time_point nextWrite = Clock::now();
    uint8_t written = 0;
    while (!stopRequested) {
        const Clock::time_point turn = Clock::now();
        if (boardsToLose) {
            boardsToLose = 0;
            simboard.kill_now();
            printf("BOARDS LOST\n");
            fflush(stdout);
        }
        if (boardsToBringBack) {
            boardsToBringBack = 0;
            // What the program hosting a gateway does to get it back: close
            // the sessions (their gateways go with them), then open, load and
            // start the boards again and start the gateways again.
            pair.close();
            if (!simboard.start(2, 1, boardPorts) || !pair.bringUp())
                return 1;
            lastCode[0] = lastCode[1] = 0;
            printf("GATEWAYS BACK\n");
            fflush(stdout);
        }
        for (int i = 0; i < 2; ++i) {
            const QDX_ERROR_CODE rc = buskern_opcua_run_iterate(i == 0 ? pair.a.h : pair.b.h, 0, nullptr);
            if (rc != lastCode[i]) {
                lastCode[i] = rc;
                printf("ITERATE %c 0x%08x\n", "AB"[i], unsigned(rc));
                fflush(stdout);
            }
        }
        FIP_MSG received;
        while (ownReads && buskern_read_msg(pair.b.h, &received) == 0) {
        }
        if (ownWrites && Clock::now() >= nextWrite) {
            const uint8_t data[126] = {0x0B, 0x0B, 0x0B, ++written};  // the network core takes 126 data bytes
            buskern_write_var_by_id(pair.b.h, 0x0102, data);
            nextWrite = Clock::now() + std::chrono::milliseconds(100);
        }
        if (Clock::now() - turn > slowest)
            slowest = Clock::now() - turn;
        usleep(5000);
    }
    if (ownWrites)
        printf("SLOWEST PASS %ld\n",
               long(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
    // The gateways are shut down while the boards may be lost: an iteration
    // after it does nothing and answers 0.
    const QDX_ERROR_CODE sa = buskern_opcua_run_shutdown(pair.a.h), sb = buskern_opcua_run_shutdown(pair.b.h);
    uint16_t next = 0xFFFF;
    const QDX_ERROR_CODE ia = buskern_opcua_run_iterate(pair.a.h, 0, &next),
                         ib = buskern_opcua_run_iterate(pair.b.h, 0, &next);
    printf("SHUTDOWN 0x%08x 0x%08x ITERATE 0x%08x 0x%08x NEXT %u\n", unsigned(sa), unsigned(sb), unsigned(ia),
           unsigned(ib), unsigned(next));
    fflush(stdout);
    return 0;
}
