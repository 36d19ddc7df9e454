#include "serversettings.h"

#include <QSettings>

#include "serverlog.h"

ServerSettings ServerSettings::load()
{
    ServerSettings settings;
    QSettings store(QStringLiteral("Quendrix"), QStringLiteral("OrvigilServer"));
    settings.bindAddress = store.value(QStringLiteral("server/bindAddress"), settings.bindAddress).toString();
    settings.allowedClients = parseAllowedClients(store.value(QStringLiteral("server/allowedClients")).toStringList());
    settings.port = store.value(QStringLiteral("server/port"), settings.port).toInt();
    settings.startAtLaunch = store.value(QStringLiteral("server/startAtLaunch"), false).toBool();
    settings.scanAtLaunch = store.value(QStringLiteral("board/scanAtLaunch"), false).toBool();
    const QString gateway = store.value(QStringLiteral("board/gateway")).toString();
    if (!gateway.isEmpty() && !parseGateway(gateway, settings.board))
        qCWarning(lcServer).noquote() << "[OVS] Ignored board gateway" << gateway << ": expected host:port";
    return settings;
}

QList<QHostAddress> ServerSettings::parseAllowedClients(const QStringList& entries)
{
    QList<QHostAddress> addresses;
    for (const QString& entry : entries) {
        const QString text = entry.trimmed();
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

bool ServerSettings::parseGateway(const QString& text, OrvigilBoard& board)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return false;
    board = OrvigilBoard::tcpGateway(text.left(colon), quint16(port));
    return true;
}
