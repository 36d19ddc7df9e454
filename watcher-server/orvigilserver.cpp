#include "orvigilserver.h"

#include <errno.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTcpServer>
#include <QTcpSocket>

#include "clientview.h"
#include "serverlog.h"
#include "servernotice.h"
#include "socketerrorcode.h"

namespace {

const QDX_ERROR_CODE kNoCard = OVC_ERR_INVALID_OBJECT;
const QDX_ERROR_CODE kNoDevice = 0x3010203E;

// The peer's address in its usual text form: an IPv4 peer of a dual-stack
// socket shows as IPv4.
QHostAddress plainAddress(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

// Drops what a client has sent: what its socket has read, then what waits
// in the system, up to CLIENT_DROP_PER_PASS bytes in all. The socket reads
// at most its buffer a pass; without the second part, a client that keeps
// sending would be read that little a pass however slowly the passes come.
// The connection's end is left in the system for the socket to see.
void dropClientBytes(QTcpSocket* socket)
{
    qint64 dropped = 0;
    while (socket->bytesAvailable() > 0) {
        const qint64 skipped = socket->skip(socket->bytesAvailable());
        if (skipped <= 0)
            break;
        dropped += skipped;
    }
    const int fd = int(socket->socketDescriptor());
    char scratch[OrvigilServer::CLIENT_READ_BUFFER];
    while (fd >= 0 && dropped < OrvigilServer::CLIENT_DROP_PER_PASS) {
        const ssize_t read = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (read <= 0)
            break; // nothing more now, or the end or an error, which the socket reads itself
        dropped += read;
    }
}

} // namespace

OrvigilServer::OrvigilServer(QString address, int port, QObject* parent, const OrvigilBoard& board)
    : QObject(parent)
    , m_board(board)
{
    tcpServer = new QTcpServer(this);
    connect(tcpServer, &QTcpServer::newConnection, this, &OrvigilServer::onClientConnection);
    listen(address, port);

    card = new OrvigilCard(OrvigilCard::CoType(board.portType));
    connect(card, &OrvigilCard::scanStarted, this, &OrvigilServer::onScanStarted);
    connect(card, &OrvigilCard::scanStopped, this, &OrvigilServer::onScanStopped);
    connect(card, &OrvigilCard::connected, this, &OrvigilServer::onOrvigilConnected);
    connect(card, &OrvigilCard::disconnected, this, &OrvigilServer::onOrvigilDisconnected);
    connect(card, &OrvigilCard::fipDataReceived, this, &OrvigilServer::onFipDataReceived);
}

OrvigilServer::~OrvigilServer()
{
    stopServer();
    if (card) {
        card->disconnect(this);
        delete card;
        card = nullptr;
    }
    tcpServer->close();
    // Each client leaves the window's table as its connection closes.
    closeAllClients();
    delete tcpServer;
    tcpServer = nullptr;
}

// A port outside 1..65535 or an address that is not one is refused before
// the system is asked; the reason of any failure is kept for startServer().
void OrvigilServer::listen(const QString& address, int port)
{
    QHostAddress host;
    if (port < 1 || port > 65535 || !host.setAddress(address)) {
        m_listenError = systemErrorCode(EINVAL);
        qCWarning(lcServer).noquote() << "[OVS] Cannot listen on" << address << "port" << port
                                      << ": invalid address or port";
        return;
    }
    if (!tcpServer->listen(host, quint16(port))) {
        m_listenError = socketErrorCode(tcpServer->serverError());
        qCWarning(lcServer).noquote() << "[OVS] Cannot listen on" << address << "port" << port << ":"
                                      << tcpServer->errorString();
        return;
    }
    qCInfo(lcServer).noquote() << "[OVS] Listening on" << address << "port" << port;
}

bool OrvigilServer::isListening() const
{
    return tcpServer && tcpServer->isListening();
}

quint16 OrvigilServer::serverPort() const
{
    return isListening() ? tcpServer->serverPort() : 0;
}

QDX_ERROR_CODE OrvigilServer::startServer()
{
    if (!card)
        return kNoCard;
    // Clients could never reach a board opened behind a closed door.
    if (!isListening())
        return m_listenError ? m_listenError : systemErrorCode(EINVAL);
    if (card->isConnected()) {
        emit connected();
        return 0;
    }
    const QDX_ERROR_CODE rc = card->locallyOpen(m_board);
    if (rc)
        return rc;
    m_boardLost = false;
    card->attachThread(workerThread);
    card->moveToThread(&workerThread);
    sendSpeedToWaitingClients();
    return 0;
}

QDX_ERROR_CODE OrvigilServer::stopServer()
{
    if (!card)
        return kNoCard;
    if (card->isScanning())
        card->stopScan();
    if (workerThread.isRunning()) {
        workerThread.quit();
        // The GUI stays alive, and the loop's last blocks and its scanStopped()
        // are delivered before the card closes. A loop that only began after
        // the check above would never end: it is stopped as soon as it shows.
        while (!workerThread.wait(10)) {
            if (card->isScanning())
                card->stopScan();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    // A connected card says disconnected() itself as it closes, and that is
    // relayed: the signal is emitted once either way.
    if (!card->isConnected()) {
        emit disconnected();
        return 0;
    }
    return card->close();
}

QDX_ERROR_CODE OrvigilServer::startScan()
{
    if (!card)
        return kNoCard;
    if (card->isScanning())
        return 0;
    if (workerThread.isRunning()) {
        // A scan whose loop has not begun yet is already under way; a thread
        // whose loop has ended is on its way out, and a start now would be lost.
        if (!m_loopEnded)
            return 0;
        workerThread.wait();
    }
    // The board is told first: a scan it refuses never starts the read loop,
    // so nobody is told that it scans. A link that was lost, or that fails
    // the start (the board went away while no scan ran), is opened again.
    QDX_ERROR_CODE rc = m_boardLost ? 0 : card->startScan();
    if (m_boardLost || rc) {
        rc = reopenBoard();
        if (!rc)
            rc = card->startScan();
        m_boardLost = rc != 0;
    }
    if (rc)
        return rc;
    m_loopEnded = false;
    // The scan is armed (above) before its loop can begin: a stop of the last
    // scan is then never taken for one of this scan.
    workerThread.start(QThread::InheritPriority);
    return 0;
}

// The server stays started meanwhile: the card's own connected() and
// disconnected() are not relayed.
QDX_ERROR_CODE OrvigilServer::reopenBoard()
{
    const QSignalBlocker quiet(card);
    card->close(); // a dead link's code tells nothing more
    const QDX_ERROR_CODE rc = card->locallyOpen(m_board);
    if (rc)
        qCWarning(lcServer).noquote() << "[OVS] The board cannot be opened again:" << QString::number(rc, 16);
    else
        qCInfo(lcServer) << "[OVS] The board's link is open again";
    return rc;
}

bool OrvigilServer::scanUnderWay() const
{
    return card && (card->isScanning() || !m_loopEnded);
}

QDX_ERROR_CODE OrvigilServer::stopScan()
{
    if (!card)
        return kNoCard;
    if (!card->isScanning())
        return 0;
    return card->stopScan();
}

QDX_ERROR_CODE OrvigilServer::getLastOrvigilError() const
{
    return card ? card->getLastError() : kNoDevice;
}

bool OrvigilServer::isConnected() const
{
    return card && card->isConnected();
}

bool OrvigilServer::isScanning() const
{
    return card && card->isScanning();
}

void OrvigilServer::onClientConnection()
{
    while (QTcpSocket* socket = tcpServer->nextPendingConnection())
        acceptClient(socket);
}

void OrvigilServer::acceptClient(QTcpSocket* socket)
{
    const QString peer = plainAddress(socket->peerAddress()).toString();
    if (!allowed(socket->peerAddress())) {
        refuse(socket, "not in the allowed clients", QByteArray());
        return;
    }
    if (clients.size() >= maxClients) {
        refuse(socket, "the server is full", QByteArray());
        return;
    }
    // Nothing would ever come: the client hears why instead of waiting.
    if (m_boardLost && !scanUnderWay()) {
        refuse(socket, "the server's board was lost", ServerNotice::text(ServerNotice::BoardLost));
        return;
    }
    const quint32 number = ++clientCounter;
    connect(socket, &QTcpSocket::disconnected, this, &OrvigilServer::onClientDisconnection);
    // Clients have nothing to say: what one sends is read and dropped at
    // once, and the socket never holds more than its small read buffer.
    socket->setReadBufferSize(CLIENT_READ_BUFFER);
    connect(socket, &QTcpSocket::readyRead, this, [socket] { dropClientBytes(socket); });
    clients.insert(socket, number);
    qCInfo(lcServer).noquote() << "[OVS] Accepted client" << number << "from" << peer;
    if (speedKnown())
        sendSpeedText(socket);
    else
        m_waiting.insert(socket);
    if (ClientView* table = view())
        table->addClientToView(number, peer);
}

// A refused connection takes no number. With a notice, the connection closes
// once the notice has gone out; without one, at once.
void OrvigilServer::refuse(QTcpSocket* socket, const char* reason, const QByteArray& notice)
{
    const QString peer = plainAddress(socket->peerAddress()).toString();
    qCInfo(lcServer).noquote() << "[OVS] Refused" << peer << ":" << reason;
    if (notice.isEmpty()) {
        socket->abort();
        socket->deleteLater();
    } else {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(notice);
        socket->disconnectFromHost();
    }
    if (ClientView* table = view())
        table->showClientNotice(QStringLiteral("Client %1 refused: %2").arg(peer, QLatin1String(reason)));
}

bool OrvigilServer::allowed(const QHostAddress& peer) const
{
    if (m_allowed.isEmpty())
        return true;
    for (const QHostAddress& address : m_allowed) {
        if (address.isEqual(peer, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

void OrvigilServer::onClientDisconnection()
{
    dropClient(static_cast<QTcpSocket*>(sender()));
}

// Leaves the table once: a client cut for its backlog also says disconnected().
void OrvigilServer::dropClient(QTcpSocket* socket)
{
    const auto it = clients.find(socket);
    if (it == clients.end())
        return;
    const quint32 number = it.value();
    clients.erase(it);
    m_waiting.remove(socket);
    socket->disconnect(this);
    socket->deleteLater();
    qCInfo(lcServer) << "[OVS] Client" << number << "left";
    if (ClientView* table = view())
        table->removeClientToView(number);
}

void OrvigilServer::closeAllClients()
{
    const QList<QTcpSocket*> sockets = clients.keys();
    for (QTcpSocket* socket : sockets) {
        dropClient(socket);
        socket->abort();
    }
}

bool OrvigilServer::speedKnown() const
{
    return card && card->speed() <= OrvigilCard::Speed5M;
}

void OrvigilServer::sendSpeedText(QTcpSocket* socket)
{
    writeBlock(socket, QByteArray::number(uint(card->speed())));
}

void OrvigilServer::sendSpeedToWaitingClients()
{
    if (!speedKnown()) {
        if (!m_waiting.isEmpty())
            qCInfo(lcServer) << "[OVS] The board's speed is unknown: the clients wait for it";
        return;
    }
    const QList<QTcpSocket*> waiting = m_waiting.values();
    m_waiting.clear();
    for (QTcpSocket* socket : waiting)
        sendSpeedText(socket);
}

void OrvigilServer::onFipDataReceived(int flowType, QByteArray data)
{
    Q_UNUSED(flowType) // a local card only sends card event records
    if (data.isEmpty())
        return;
    const QList<QTcpSocket*> sockets = clients.keys();
    for (QTcpSocket* socket : sockets) {
        if (!m_waiting.contains(socket))
            writeBlock(socket, data);
    }
}

// A client that does not read would make the server hold the whole capture
// for it: past the limit it is cut, and the others go on.
void OrvigilServer::writeBlock(QTcpSocket* socket, const QByteArray& data)
{
    if (!clients.contains(socket))
        return;
    socket->write(data);
    if (socket->bytesToWrite() <= m_backlogLimit)
        return;
    // Blocks come in bursts between two passes of the event loop: what the
    // system still takes now does not count against the client.
    socket->flush();
    if (socket->bytesToWrite() <= m_backlogLimit)
        return;
    const QString notice = QStringLiteral("Client %1 %2 cut: it does not keep up, %3 bytes waiting")
                               .arg(clients.value(socket))
                               .arg(describe(socket))
                               .arg(socket->bytesToWrite());
    qCWarning(lcServer).noquote() << "[OVS]" << notice;
    dropClient(socket);
    socket->abort();
    if (ClientView* table = view())
        table->showClientNotice(notice);
}

ClientView* OrvigilServer::view() const
{
    return dynamic_cast<ClientView*>(parent());
}

QString OrvigilServer::describe(QTcpSocket* socket) const
{
    return QStringLiteral("(%1)").arg(plainAddress(socket->peerAddress()).toString());
}

void OrvigilServer::onScanStarted()
{
    emit scanStarted();
}

void OrvigilServer::onScanStopped()
{
    m_loopEnded = true;
    if (workerThread.isRunning())
        workerThread.quit();
    // A loop that ended by itself lost its board: no block will come again,
    // and the clients hear of it as the end of their connection once what
    // they were sent has gone out.
    if (card && card->getLastError() != 0) {
        m_boardLost = true;
        qCWarning(lcServer).noquote() << "[OVS] The board's capture ended:" << QString::number(card->getLastError(), 16)
                                      << "- the clients are told and disconnected";
        const QByteArray notice = ServerNotice::text(ServerNotice::BoardLost);
        const QList<QTcpSocket*> sockets = clients.keys();
        for (QTcpSocket* socket : sockets) {
            socket->write(notice);
            socket->disconnectFromHost();
        }
    }
    emit scanStopped();
}

void OrvigilServer::onOrvigilConnected()
{
    emit connected();
}

void OrvigilServer::onOrvigilDisconnected()
{
    emit disconnected();
}
