// simcard: a simulated interface board on 127.0.0.1 for the card-protocol
// console and manual tests. Usage: simcard [port] [crc] [watcher], in any order
//   port     TCP port to listen on (default 7171; 0 any free port)
//   crc      replies and events carry a CRC
//   watcher  the card is a watcher board at 1 Mbit/s: scan register 3 starts
//            and stops a stream of 1000 frames a second
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "SimCard.h"
#include "SimWatcher.h"

namespace {

struct Options {
    long port = 7171;
    bool crc = false;
    bool watcher = false;
};

// The words in any order: a number is the port (0: any free one), "crc" and
// "watcher" the modes. Anything else, or a second port, is refused: a word
// taken for something it is not would start another card than the one asked for.
bool readOptions(int argc, char** argv, Options* options)
{
    bool port_given = false;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long value = strtol(argv[i], &end, 10);
        if (strcmp(argv[i], "crc") == 0) {
            options->crc = true;
        } else if (strcmp(argv[i], "watcher") == 0) {
            options->watcher = true;
        } else if (!port_given && end != argv[i] && *end == '\0' && argv[i][0] != '-' && value <= 65535) {
            options->port = value;
            port_given = true;
        } else {
            fprintf(stderr, "simcard: invalid argument '%s'\nusage: simcard [port] [crc] [watcher]\n", argv[i]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!readOptions(argc, argv, &options))
        return 2;
    const long port = options.port;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the serving thread inherits the mask

    simcard::SimCard card;
    card.set_crc_replies(options.crc);
    std::unique_ptr<simcard::SimWatcher> watcher;
    if (options.watcher)
        watcher.reset(new simcard::SimWatcher(card, 1));
    if (!card.start(static_cast<uint16_t>(port))) {
        fprintf(stderr, "simcard: cannot listen on 127.0.0.1:%ld\n", port);
        return 1;
    }
    printf("simcard: listening on 127.0.0.1:%u\n", card.port());
    fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    watcher.reset();
    card.stop();
    printf("simcard: stopped\n");
    return 0;
}
