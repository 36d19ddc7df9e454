// The watcher server's settings (SuiteSettings::OrvigilServer, UTF-8 text):
//   server/bindAddress     address to listen on; default "0.0.0.0", every
//                          IPv4 interface, since remote workbenches are the point
//   server/allowedClients  client addresses to serve; empty serves every peer
//   server/port            port to listen on, as the window's port box shows it
//                          at start (default 1234); a value that is not a number
//                          from 1 to 65535 is reported and leaves the box with no
//                          port: nothing is served, at launch or by the Start
//                          button, until the user enters one
//   server/startAtLaunch   true: the server starts serving as the program opens,
//                          as if its Start button were pressed (default false)
//   board/gateway          "host:port" of a watcher board behind a TCP gateway
//                          (the simulated board); empty opens USB watcher port 0
//   board/scanAtLaunch     true: a server started at launch also starts its scan
//                          (default false)
#ifndef QUENDRIX_SERVERSETTINGS_H
#define QUENDRIX_SERVERSETTINGS_H

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include "orvigilboard.h"

struct ServerSettings
{
    QString bindAddress = QStringLiteral("0.0.0.0");
    QList<QHostAddress> allowedClients;
    OrvigilBoard board = OrvigilBoard::usbPort(0);
    // 0 when the setting is not a port: `portRefused` is then set and
    // `refusedPort` holds the setting's text.
    int port = 1234;
    bool portRefused = false;
    QString refusedPort;
    bool startAtLaunch = false;
    bool scanAtLaunch = false;

    static ServerSettings load();
    // Entries that are not addresses are reported and match no peer: a
    // mistyped list still serves nobody outside it.
    static QList<QHostAddress> parseAllowedClients(const QStringList& entries);
    // A port from 1 to 65535 in decimal; false (and `port` unchanged) for
    // anything else.
    static bool parsePort(const QString& text, int& port);
    // "host:port"; false (and the board unchanged) when it is not one.
    static bool parseGateway(const QString& text, OrvigilBoard& board);
};

#endif
