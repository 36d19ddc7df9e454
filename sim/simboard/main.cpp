// simboard: simulated FIP boards of one simulated bus, each served over TCP
// on 127.0.0.1 with the card protocol, so that stations in separate
// processes share a bus. A board file line for each:
//     tcp address=127.0.0.1 port=PORT
//
//   simboard [--speed 0..3] [--pace WALL_SECONDS_PER_BUS_SECOND] PORT [PORT...]
//
// Port 0 takes a free port. The ports in use are printed, one line per board
// ("board N port P"), then "ready"; the program runs until it is interrupted.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "SimBoardServer.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

int usage()
{
    fprintf(stderr, "usage: simboard [--speed 0..3] [--pace WALL_SECONDS_PER_BUS_SECOND] PORT [PORT...]\n");
    return 2;
}

bool number(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    value = strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv)
{
    long speed = 1;
    double pace = 1.0;
    std::vector<uint16_t> ports;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--speed") == 0 && i + 1 < argc) {
            if (!number(argv[++i], 0, 3, speed))
                return usage();
        } else if (strcmp(argv[i], "--pace") == 0 && i + 1 < argc) {
            char* end = nullptr;
            pace = strtod(argv[++i], &end);
            if (*end != '\0' || pace < 0)
                return usage();
        } else {
            long port = 0;
            if (!number(argv[i], 0, 65535, port))
                return usage();
            ports.push_back(static_cast<uint16_t>(port));
        }
    }
    if (ports.empty())
        return usage();

    simfip::Bus bus(static_cast<uint8_t>(speed));
    std::vector<std::unique_ptr<simboard::Board>> boards;
    for (size_t i = 0; i < ports.size(); ++i) {
        boards.emplace_back(new simboard::Board(bus, static_cast<uint8_t>(speed)));
        if (!boards.back()->start(ports[i])) {
            fprintf(stderr, "simboard: cannot listen on port %u\n", ports[i]);
            return 1;
        }
        printf("board %zu port %u\n", i, boards.back()->port());
    }
    bus.start(pace);
    printf("ready\n");
    fflush(stdout);

    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    while (!g_stop)
        usleep(100 * 1000);  // the signal handler only sets the flag
    bus.stop();
    return 0;
}
