// simcard: a simulated interface board on 127.0.0.1 for the card-protocol
// console and manual tests. Usage: simcard [port] [crc] [watcher]
//   port     TCP port to listen on (default 7171)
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

int main(int argc, char** argv)
{
    const long port = argc > 1 ? strtol(argv[1], nullptr, 10) : 7171;
    if (port < 0 || port > 65535) {
        fprintf(stderr, "simcard: invalid port %s\n", argv[1]);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the serving thread inherits the mask

    bool crc = false;
    bool watcher_mode = false;
    for (int i = 2; i < argc; ++i) {
        crc = crc || strcmp(argv[i], "crc") == 0;
        watcher_mode = watcher_mode || strcmp(argv[i], "watcher") == 0;
    }
    simcard::SimCard card;
    card.set_crc_replies(crc);
    std::unique_ptr<simcard::SimWatcher> watcher;
    if (watcher_mode)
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
