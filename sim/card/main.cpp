// simcard: a simulated interface board on 127.0.0.1 for the card-protocol
// console and manual tests. Usage: simcard [port] [crc]
//   port  TCP port to listen on (default 7171)
//   crc   replies and events carry a CRC
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "SimCard.h"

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

    simcard::SimCard card;
    card.set_crc_replies(argc > 2 && strcmp(argv[2], "crc") == 0);
    if (!card.start(static_cast<uint16_t>(port))) {
        fprintf(stderr, "simcard: cannot listen on 127.0.0.1:%ld\n", port);
        return 1;
    }
    printf("simcard: listening on 127.0.0.1:%u\n", card.port());
    fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    card.stop();
    printf("simcard: stopped\n");
    return 0;
}
