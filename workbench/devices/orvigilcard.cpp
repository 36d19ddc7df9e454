/*
 * Drives one watcher board, either locally through a CHostlink client by USB port or TCP gateway,
 * or remotely through a Qt TCP or UDP socket, and reports both through the same connected and
 * disconnected signals. locallyOpen refuses while a remote link is up, and each remote open
 * refuses while isConnected() holds. The caller opens the card, calls attachThread so that a read
 * loop starts with the thread, and brackets scanning with startScan and stopScan. While that loop
 * runs, the remote sockets belong to it, so close only asks it to stop.
 */
#include "orvigilcard.h"

#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include "CHostlink.h"
#include "Ftd2xx.h"
#include "QdxErrors.h"
#include "orvigillog.h"
#include "socketerrorcode.h"

namespace {

const uint8_t kStation = 1;
const uint8_t kResetFunction = 1;
const uint8_t kSingleRead = 0;
const int kConnectTimeoutMs = 1000;
const int kTriggerSize = 5;

} // namespace

// No hostlink client is made here, so locallyOpen on this card returns OVC_ERR_INVALID_OBJECT and
// only the remote opens work.
OrvigilCard::OrvigilCard(QObject* parent)
    : QObject(parent)
{
}

OrvigilCard::OrvigilCard(CoType type, QObject* parent)
    : QObject(parent)
    , m_hostlink(new CHostlink(type))
    , m_coType(type)
{
}

OrvigilCard::~OrvigilCard()
{
    // The local link is closed before the client is deleted, and only when isConnected() holds.
    if (m_hostlink) {
        if (isConnected())
            close();
        delete m_hostlink;
    }
    blockSignals(true); // the sockets go without a word
    dropSockets();
}

QString OrvigilCard::speedStr() const
{
    switch (speed()) {
    case Speed31k25:
        return QStringLiteral("31.25 kbits/s");
    case Speed1M:
        return QStringLiteral("1 Mbits/s");
    case Speed2M5:
        return QStringLiteral("2.5 Mbits/s");
    case Speed5M:
        return QStringLiteral("5 Mbits/s");
    default:
        return QStringLiteral("Unknown");
    }
}

QString OrvigilCard::coTypeStr() const
{
    switch (m_coType) {
    case FtdiD2xx:
        return QStringLiteral("Ftdi D2xx");
    case CypressFx3:
        return QStringLiteral("Cypress FX3");
    default:
        return QStringLiteral("Unknown");
    }
}

QDX_ERROR_CODE OrvigilCard::locallyOpen(quint8 index)
{
    return locallyOpen(OrvigilBoard::usbPort(index, m_coType));
}

QDX_ERROR_CODE OrvigilCard::locallyOpen(const OrvigilBoard& board)
{
    if (m_remotelyConnected)
        return OVC_ERR_ALREADY_REMOTE;
    if (!m_hostlink)
        return OVC_ERR_INVALID_OBJECT;
    // The USB vendor and product ids are set before every connect, including a connect by address.
    Ftd2xx::set_vid_pid(0x0403, 0x6014);
    const QDX_ERROR_CODE rc = board.byAddress() ? m_hostlink->connect(board.host.toStdString(), board.port)
                                                : m_hostlink->connect(board.index);
    if (rc)
        return rc;
    m_locallyConnected = true;

    QByteArray value;
    const QDX_ERROR_CODE read = readRegister(REG_SPEED, value);
    if (read)
        return read;
    // Bits 0 to 2 hold the speed code + 1; 0 and 5 to 7 name none.
    const int code = (value.isEmpty() ? 0 : quint8(value[0]) & 7) - 1;
    m_speed = (code >= 0 && code <= 3) ? quint32(code) : quint32(SpeedUnknown);
    emit connected();
    return 0;
}

QDX_ERROR_CODE OrvigilCard::remotelyTcpOpen(const QString& host, quint16 port)
{
    // A socket left from an earlier open is refused too, because only dropSockets clears
    // m_tcpSocket.
    if (isConnected())
        return OVC_ERR_ALREADY_LOCAL;
    if (m_tcpSocket)
        return OVC_ERR_INVALID_OBJECT;
    m_tcpSocket = new QTcpSocket(this);
    m_tcpSocket->setReadBufferSize(TCP_READ_BUFFER);
    connect(m_tcpSocket, &QTcpSocket::connected, this, &OrvigilCard::onRemoteConnection);
    connect(m_tcpSocket, &QTcpSocket::disconnected, this, &OrvigilCard::onRemoteDisconnection);
    qCDebug(lcOrvigil) << "[OVC] TCP Protocol";
    qCDebug(lcOrvigil).noquote() << "[OVC] Host IP:" << host;
    qCDebug(lcOrvigil) << "[OVC] Host Port:" << port;
    // The connection runs asynchronously. The wait that follows blocks the caller for up to
    // kConnectTimeoutMs, 1000 ms.
    m_tcpSocket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // The socket's connected() has marked the card connected when this succeeds.
    if (!m_tcpSocket->waitForConnected(kConnectTimeoutMs))
        return OVC_ERR_CONNECTION_TIMEOUT;
    return 0;
}

QDX_ERROR_CODE OrvigilCard::remotelyUdpOpen(quint16 port)
{
    if (isConnected())
        return OVC_ERR_ALREADY_LOCAL;
    if (m_udpSocket)
        return OVC_ERR_INVALID_OBJECT;
    m_udpSocket = new QUdpSocket(this);
    qCDebug(lcOrvigil) << "[OVC] UDP Protocol";
    qCDebug(lcOrvigil) << "[OVC] Host Port:" << port;
    // A port that cannot be bound would leave a capture that never receives
    // anything: the caller hears of it instead.
    if (!m_udpSocket->bind(QHostAddress::Any, port)) {
        const QDX_ERROR_CODE rc = socketErrorCode(m_udpSocket->error());
        debugError("[OVC] UDP bind - ", rc);
        delete m_udpSocket;
        m_udpSocket = nullptr;
        return rc;
    }
    m_udpSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, UDP_RECEIVE_BUFFER);
    // UDP has no handshake, so the card counts as connected as soon as the port is bound.
    onRemoteConnection();
    return 0;
}

QDX_ERROR_CODE OrvigilCard::close()
{
    if (m_locallyConnected) {
        // The flag is cleared before the disconnect, so a failing disconnect still leaves the card
        // not locally connected, though without emitting disconnected().
        m_locallyConnected = false;
        const QDX_ERROR_CODE rc = m_hostlink->disconnect();
        if (rc) {
            debugError("[OVC] Close - ", rc);
            return rc;
        }
        emit disconnected();
        return 0;
    }
    // A card connected neither way closes as a no-op returning 0.
    if (!m_remotelyConnected)
        return 0;
    if (m_loopRunning) {
        // The socket is the worker thread's while the loop runs: the loop
        // closes it on its way out.
        m_stopRequested = true;
        m_scanning = false;
        return 0;
    }
    dropSockets();
    return 0;
}

// Closes and deletes the sockets on the thread that owns them: the worker at
// the end of its loop, or the caller once no loop runs.
void OrvigilCard::dropSockets()
{
    if (m_tcpSocket) {
        m_tcpSocket->abort(); // reaches onRemoteDisconnection when it was connected
        // Cutting this card's connections before deletion keeps the dying socket from reaching it.
        m_tcpSocket->disconnect(this);
        delete m_tcpSocket;
        m_tcpSocket = nullptr;
    }
    if (m_udpSocket) {
        // A UDP socket sends no disconnected signal, so the card's own slot clears the flag and
        // emits.
        if (m_remotelyConnected)
            onRemoteDisconnection();
        m_udpSocket->close();
        delete m_udpSocket;
        m_udpSocket = nullptr;
    }
    if (m_remotelyConnected)
        onRemoteDisconnection();
}

void OrvigilCard::onRemoteConnection()
{
    m_remotelyConnected = true;
    emit connected();
}

void OrvigilCard::onRemoteDisconnection()
{
    m_remotelyConnected = false;
    emit disconnected();
}

QDX_ERROR_CODE OrvigilCard::startScan()
{
    // The stop flag is cleared on both paths. A remote card then returns 0 with nothing sent.
    m_stopRequested = false;
    if (!m_locallyConnected)
        return 0;
    // The client is purged and the station reset before the start is written, so no earlier reply
    // or event frame stays queued.
    purgeClient();
    m_hostlink->rq_reset(kStation, kResetFunction, false);
    const QDX_ERROR_CODE rc = writeRegister(REG_SCAN, QByteArray(1, char(SCAN_START)));
    if (rc)
        debugError("[OVC] Start scan - ", rc);
    return rc;
}

QDX_ERROR_CODE OrvigilCard::stopScan()
{
    QDX_ERROR_CODE rc = 0;
    // Locally, the stop is written before the reset and purge, so frames queued up to the stop are
    // discarded as well. The flags are cleared on every path, remote included.
    if (m_locallyConnected) {
        rc = writeRegister(REG_SCAN, QByteArray(1, char(SCAN_STOP)));
        m_hostlink->rq_reset(kStation, kResetFunction, false);
        purgeClient();
    }
    m_stopRequested = true;
    m_scanning = false;
    return rc;
}

bool OrvigilCard::attachThread(QThread& thread)
{
    // The stop that cleared a scan left running at the opening is not this
    // scan's: from here on every stop ends the loop, also one given before
    // the loop has begun.
    m_stopRequested = false;
    // Local takes precedence over TCP, and TCP over UDP. The result is true only when a connection
    // to started was made; false means no link to read.
    if (m_locallyConnected)
        return bool(connect(&thread, &QThread::started, this, &OrvigilCard::localReadFipData));
    // A server may close the connection between its opening and here: the
    // loop still runs, reads what the server said before it closed and ends
    // at once with that reason.
    if (m_tcpSocket)
        return bool(connect(&thread, &QThread::started, this, &OrvigilCard::remoteTcpReadFipData));
    if (m_remotelyConnected && m_udpSocket)
        return bool(connect(&thread, &QThread::started, this, &OrvigilCard::remoteUdpReadFipData));
    return false;
}

QDX_ERROR_CODE OrvigilCard::setHardTrigger(quint8 control, quint16 identifier, quint16 delay)
{
    // Hard triggers work only locally, so a remote card is refused before the open check.
    if (m_remotelyConnected)
        return OVC_ERR_REMOTE_UNSUPPORTED;
    if (!m_locallyConnected)
        return OVC_ERR_NOT_OPENED;
    QByteArray command(kTriggerSize, 0);
    command[0] = char(control);
    // Identifier and delay are sent high byte first, so identifier 0x1234 becomes bytes 0x12,
    // 0x34.
    command[1] = char(identifier >> 8);
    command[2] = char(identifier & 0xFF);
    command[3] = char(delay >> 8);
    command[4] = char(delay & 0xFF);
    for (int i = 0; i < command.size(); ++i)
        qCDebug(lcOrvigil).nospace() << "command[" << i << "]: 0x" << QByteArray(1, command[i]).toHex().constData();
    return writeRegister(REG_TRIGGER, command);
}

QDX_ERROR_CODE OrvigilCard::getHardTrigger(quint8* control, quint16* identifier, quint16* delay)
{
    if (m_remotelyConnected)
        return OVC_ERR_REMOTE_UNSUPPORTED;
    if (!control || !identifier || !delay)
        return OVC_ERR_INVALID_PARAMETER;
    *control = 0;
    *identifier = 0;
    *delay = 0;
    // The outputs are already 0 when a closed card is refused here.
    if (!m_locallyConnected)
        return OVC_ERR_NOT_OPENED;
    QByteArray value;
    const QDX_ERROR_CODE rc = readRegister(REG_TRIGGER, value);
    if (rc)
        return rc;
    // A reply of any size other than five bytes is refused, and the outputs stay 0.
    if (value.size() != kTriggerSize)
        return OVC_ERR_REPLY_SIZE;
    const auto byte = [&value](int i) { return quint16(quint8(value[i])); };
    *control = quint8(byte(0));
    *identifier = quint16(byte(1) << 8 | byte(2));
    *delay = quint16(byte(3) << 8 | byte(4));
    return 0;
}

QDX_ERROR_CODE OrvigilCard::readRegister(quint8 id, QByteArray& value)
{
    // value receives only the first length bytes of the buffer and is left untouched when the read
    // fails.
    QByteArray buffer(int(REPLY_CAPACITY), 0);
    uint16_t length = 0;
    const QDX_ERROR_CODE rc = m_hostlink->rq_read_by_id(kStation, id, kSingleRead, &length,
                                                        reinterpret_cast<uint8_t*>(buffer.data()), REPLY_CAPACITY, false);
    if (rc == 0)
        value = buffer.left(length);
    return rc;
}

QDX_ERROR_CODE OrvigilCard::writeRegister(quint8 id, const QByteArray& value)
{
    return m_hostlink->rq_write_by_id(kStation, id, uint16_t(value.size()),
                                      reinterpret_cast<const uint8_t*>(value.constData()), false);
}

void OrvigilCard::purgeClient()
{
    m_hostlink->purge_rx();
    m_hostlink->purge_tx();
    m_hostlink->purge_event_frame();
    m_hostlink->purge_reply_frame();
}

void OrvigilCard::debugError(const char* what, QDX_ERROR_CODE code) const
{
    qCDebug(lcOrvigil).noquote() << what << get_qdx_error(code);
}
