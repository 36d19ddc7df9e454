// A watcher server in a process of its own, for the window's TCP capture road
// and the TCP load bench: the simulated watcher board at a speed and a frame
// rate, served by the watcher server's engine on a free loopback port.
//
//   watcherpeer SPEED RATE PER_EVENT LIMIT
//
// Prints "port N" once it listens. The board starts scanning when the first
// client is accepted, so that client sees every frame from the first; LIMIT
// frames (0: no limit) are sent, then the board is silent. A "k" on its
// standard input kills the board (its link drops: the server loses it). Ends
// when its standard input closes.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

#include "FreePort.h"
#include "SimCard.h"
#include "SimWatcher.h"
#include "clientview.h"
#include "orvigilboard.h"
#include "orvigilserver.h"

namespace {

// The server's client table: the first client starts the scan.
class PeerView : public QObject, public ClientView
{
public:
    std::function<void()> firstClient;
    void addClientToView(quint32, QString) override
    {
        if (m_clients++ == 0 && firstClient)
            QTimer::singleShot(0, this, firstClient);
    }
    void removeClientToView(quint32) override {}

private:
    int m_clients = 0;
};

bool number(const char* text, unsigned long long* value)
{
    char* end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return end && *end == '\0' && end != text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    unsigned long long speed = 0, rate = 0, perEvent = 0, limit = 0;
    if (argc != 5 || !number(argv[1], &speed) || speed > 3 || !number(argv[2], &rate) || rate == 0
        || !number(argv[3], &perEvent) || perEvent == 0 || !number(argv[4], &limit)) {
        std::fprintf(stderr, "usage: watcherpeer SPEED(0-3) RATE PER_EVENT LIMIT\n");
        return 2;
    }
    simcard::SimCard card;
    simcard::SimWatcher watcher(card, uint8_t(speed));
    watcher.set_rate(uint32_t(rate));
    watcher.set_frames_per_event(unsigned(perEvent));
    watcher.set_frame_limit(limit);
    if (!card.start(0)) {
        std::fprintf(stderr, "watcherpeer: the simulated board cannot listen\n");
        return 1;
    }

    PeerView view;
    // The server takes a port number, not 0: one of the process's own is
    // asked for, and another should a program outside the suite take it.
    OrvigilServer* server = nullptr;
    for (int attempt = 0; attempt < 20 && !server; ++attempt) {
        const int port = testsupport::freePort();
        server = new OrvigilServer(QStringLiteral("127.0.0.1"), port, &view,
                                   OrvigilBoard::tcpGateway(QStringLiteral("127.0.0.1"), card.port()));
        if (!server->isListening()) {
            delete server;
            server = nullptr;
        }
    }
    if (!server) {
        std::fprintf(stderr, "watcherpeer: no loopback port to listen on\n");
        return 1;
    }
    view.firstClient = [server] {
        if (server->startScan() != 0)
            QCoreApplication::exit(1);
    };
    if (server->startServer() != 0 || !server->isListening()) {
        std::fprintf(stderr, "watcherpeer: the server cannot start\n");
        return 1;
    }
    std::printf("port %u\n", unsigned(server->serverPort()));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input, &card] {
        char c;
        if (read(STDIN_FILENO, &c, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        } else if (c == 'k') {
            card.stop();
        }
    });
    const int code = application.exec();
    server->stopScan();
    server->stopServer();
    delete server;
    return code;
}
