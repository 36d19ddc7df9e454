// The source of captured bus traffic: a local watcher board through the card
// client, a watcher server over TCP, or a flow of UDP watcher packets.
//
// Made in the GUI thread, moved to a worker thread whose start runs the read
// loop of the open connection (attachThread); the loop hands blocks of whole
// records or packets out by fipDataReceived. Compiled into the workbench and
// the watcher server.
//
// Threads: the GUI thread opens, closes, starts and stops the scan and uses the
// trigger while the loop runs; the card client serialises its own requests, and
// the flags below are atomics that the loop polls at every pass. The sockets
// belong to the worker thread while a loop runs: the loop itself closes its
// socket when it ends, and close() leaves it to the loop meanwhile.
#ifndef QUENDRIX_ORVIGILCARD_H
#define QUENDRIX_ORVIGILCARD_H

#include <stdint.h>

#include <atomic>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include "blockbacklog.h"
#include "orvigilboard.h"

#ifndef QDX_ERROR_CODE_DEFINED
#define QDX_ERROR_CODE_DEFINED
typedef uint32_t QDX_ERROR_CODE;
#endif

class CHostlink;
class QThread;
class QTcpSocket;
class QUdpSocket;
class WatcherStreamReader;

// Codes of the watcher source.
static const QDX_ERROR_CODE OVC_ERR_INVALID_OBJECT = 0x20100000;
static const QDX_ERROR_CODE OVC_ERR_ALREADY_LOCAL = 0x20100001;
static const QDX_ERROR_CODE OVC_ERR_ALREADY_REMOTE = 0x20100002;
static const QDX_ERROR_CODE OVC_ERR_CONNECTION_TIMEOUT = 0x20100003;
static const QDX_ERROR_CODE OVC_ERR_CONNECTION_LOST = 0x20100005;
static const QDX_ERROR_CODE OVC_ERR_INVALID_PARAMETER = 0x20100006;
static const QDX_ERROR_CODE OVC_ERR_REMOTE_UNSUPPORTED = 0x20100007;
static const QDX_ERROR_CODE OVC_ERR_NOT_OPENED = 0x20100008;
static const QDX_ERROR_CODE OVC_ERR_REPLY_SIZE = 0x20100009;
// The watcher server closed the connection saying that its board was lost.
static const QDX_ERROR_CODE OVC_ERR_SERVER_BOARD_LOST = 0x2010000A;

class OrvigilCard : public QObject
{
    Q_OBJECT

public:
    // Handed to the card client as its port type.
    enum CoType : quint32 { FtdiD2xx = 0, CypressFx3 = 1, NoCardClient = 255 };
    enum Speed : quint32 { Speed31k25 = 0, Speed1M = 1, Speed2M5 = 2, Speed5M = 3, SpeedUnknown = 255 };

    // Watcher board registers, read and written by identifier on station 1.
    static const quint8 REG_SPEED = 2;
    static const quint8 REG_SCAN = 3;
    static const quint8 REG_TRIGGER = 4;
    static const quint8 SCAN_START = 4;
    static const quint8 SCAN_STOP = 0;
    // Blocks of the local and TCP loops leave once they pass this size.
    static const int BLOCK_THRESHOLD = 999;
    static const int NO_TRAFFIC_MS = 1000;
    static const int IDLE_WAIT_MS = 10;
    // Bound of the bytes a TCP socket buffers ahead of the loop: past it the
    // server is held back by TCP itself.
    static const qint64 TCP_READ_BUFFER = 4 * 1024 * 1024;
    // Bytes a TCP loop takes from its socket at a pass: its blocks stay small
    // beside the backlog limit below.
    static const qint64 TCP_READ_CHUNK = 64 * 1024;
    // What a TCP loop may hand out ahead of a window's decoding (holdBackAbove).
    static const qint64 WINDOW_BACKLOG = 8 * 1024 * 1024;
    static const int UDP_RECEIVE_BUFFER = 64 * 1024 * 1024;
    // Register reads get room for any reply the card can send.
    static const quint32 REPLY_CAPACITY = 64 * 1024;

    explicit OrvigilCard(QObject* parent = nullptr);
    OrvigilCard(CoType type, QObject* parent = nullptr);
    ~OrvigilCard() override;

    bool isConnected() const { return m_locallyConnected || m_remotelyConnected; }
    bool isScanning() const { return m_scanning; }
    Speed speed() const { return Speed(m_speed.load()); }
    void setSpeed(Speed speed) { m_speed = speed; }
    QString speedStr() const;
    QString coTypeStr() const;
    QDX_ERROR_CODE getLastError() const { return m_lastError; }

    QDX_ERROR_CODE locallyOpen(quint8 index);
    QDX_ERROR_CODE locallyOpen(const OrvigilBoard& board);
    QDX_ERROR_CODE remotelyTcpOpen(const QString& host, quint16 port);
    QDX_ERROR_CODE remotelyUdpOpen(quint16 port);
    QDX_ERROR_CODE close();

    // UDP: only datagrams from this address are read; a null address (the
    // default) reads every sender.
    void setExpectedSource(const QHostAddress& address) { m_expectedSource = address; }

    QDX_ERROR_CODE startScan();
    QDX_ERROR_CODE stopScan();
    // The thread's start runs the read loop of the open connection; false
    // when there is none to read (nothing would ever end the scan).
    bool attachThread(QThread& thread);

    // A receiver that reports every block it has finished with (blockTaken,
    // from any thread) may bound what a TCP loop hands out ahead of it: past
    // `bytes` the loop stops reading until blocks are taken, and the server
    // is held back by TCP itself. 0 (the default): no bound, and blockTaken
    // need not be called.
    void holdBackAbove(qint64 bytes) { m_backlog.setLimit(bytes); }
    void blockTaken(qint64 bytes) { m_backlog.taken(bytes); }
    const BlockBacklog& backlog() const { return m_backlog; }

    QDX_ERROR_CODE setHardTrigger(quint8 control, quint16 identifier, quint16 delay);
    QDX_ERROR_CODE getHardTrigger(quint8* control, quint16* identifier, quint16* delay);

    // Framing steps: move at most one card event record, or one watcher packet,
    // from the front of `pending` to the end of `block`; `more` is cleared when
    // the caller should wait for more bytes. True when the step saw traffic.
    bool treatIProtEvtPkt(QByteArray* pending, QByteArray* block, quint64* last, bool* armed, bool* more);
    bool treatOvpPkt(QByteArray* pending, QByteArray* block, quint64* last, bool* armed, bool* more);
    static int whatFlowType(const QByteArray& data);

signals:
    void connected();
    void disconnected();
    void fipDataReceived(int flowType, QByteArray data);
    void scanStopped();
    void scanStarted();
    void noTrafficDetected();

public slots:
    void localReadFipData();
    void remoteTcpReadFipData();
    void remoteUdpReadFipData();
    void onRemoteConnection();
    void onRemoteDisconnection();

private:
    QDX_ERROR_CODE readRegister(quint8 id, QByteArray& value);
    QDX_ERROR_CODE writeRegister(quint8 id, const QByteArray& value);
    void purgeClient();
    void debugError(const char* what, QDX_ERROR_CODE code) const;
    bool frameStep(int flowType, QByteArray* pending, QByteArray* block, quint64* last, bool* armed, bool* more);
    void beginLoop();
    void endLoop(QDX_ERROR_CODE result);
    static QDX_ERROR_CODE remoteEndCode(int notice);
    void emitBlock(int flowType, QByteArray block);
    void takeSpeedText(const WatcherStreamReader& reader, bool& taken);
    bool acceptsSender(const QHostAddress& sender) const;
    void dropSockets();

    CHostlink* m_hostlink = nullptr;
    QTcpSocket* m_tcpSocket = nullptr;
    QUdpSocket* m_udpSocket = nullptr;
    std::atomic<bool> m_locallyConnected{false};
    std::atomic<bool> m_remotelyConnected{false};
    std::atomic<bool> m_scanning{false};
    std::atomic<bool> m_stopRequested{false};
    CoType m_coType = NoCardClient;
    std::atomic<quint32> m_speed{SpeedUnknown};
    std::atomic<QDX_ERROR_CODE> m_lastError{0};
    // A read loop runs on the card's thread: its socket is not ours to touch.
    std::atomic<bool> m_loopRunning{false};
    QHostAddress m_expectedSource;
    BlockBacklog m_backlog;
};

#endif
