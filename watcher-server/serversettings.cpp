/*
 * Reads the server's settings into a ServerSettings whose defaults stand for any key that is not
 * set. It parses the port, allowed-client and gateway texts. A bad port is refused and reported,
 * and a bad gateway is reported and keeps the USB board.
 */
#include "serversettings.h"

#include "serverlog.h"
#include "suitesettings.h"

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

ServerSettings ServerSettings::load()
{
    ServerSettings settings;
    SuiteSettings store(SuiteSettings::OrvigilServer);
    settings.bindAddress = store.value(QStringLiteral("server/bindAddress"), settings.bindAddress).toString();
    settings.allowedClients = parseAllowedClients(store.value(QStringLiteral("server/allowedClients")).toStringList());
    // A value that is not a port is refused, never brought into range (a
    // text would read as 0, then 1; 70000 as 65535): the server serves only
    // on a port the user gave.
    const QVariant port = store.value(QStringLiteral("server/port"));
    // An absent key is not valid, so the default 1234 stays; only a present key that fails
    // parsePort is refused.
    if (port.isValid() && !parsePort(port.toString(), settings.port)) {
        settings.port = 0;
        settings.portRefused = true;
        settings.refusedPort = port.toString();
        qCWarning(lcServer).noquote() << "[OVS] Ignored server port" << quoted(settings.refusedPort)
                                      << ": expected a number from 1 to 65535";
    }
    settings.startAtLaunch = store.value(QStringLiteral("server/startAtLaunch"), false).toBool();
    settings.scanAtLaunch = store.value(QStringLiteral("board/scanAtLaunch"), false).toBool();
    const QString gateway = store.value(QStringLiteral("board/gateway")).toString();
    // A gateway that does not parse leaves settings.board as usbPort(0), and only a warning tells
    // of it.
    if (!gateway.isEmpty() && !parseGateway(gateway, settings.board))
        qCWarning(lcServer).noquote() << "[OVS] Ignored board gateway" << gateway << ": expected host:port";
    return settings;
}

QList<QHostAddress> ServerSettings::parseAllowedClients(const QStringList& entries)
{
    QList<QHostAddress> addresses;
    for (const QString& entry : entries) {
        const QString text = entry.trimmed();
        // Blank entries are skipped rather than kept as null addresses.
        if (text.isEmpty())
            continue;
        QHostAddress address;
        if (!address.setAddress(text))
            qCWarning(lcServer).noquote() << "[OVS] Allowed client" << text << "is not an address: it matches no peer";
        // A null address stands for the bad entry, so the list is never
        // emptied, and thereby opened, by mistakes.
        addresses << address;
    }
    return addresses;
}

bool ServerSettings::parsePort(const QString& text, int& port)
{
    bool ok = false;
    // For example, "8080" sets port to 8080, while "0", "70000" and "abc" return false with port
    // untouched.
    const uint value = text.toUInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    port = int(value);
    return true;
}

bool ServerSettings::parseGateway(const QString& text, OrvigilBoard& board)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    int port = 0;
    if (!parsePort(text.mid(colon + 1), port))
        return false;
    board = OrvigilBoard::tcpGateway(text.left(colon), quint16(port));
    return true;
}
