// The engine of the watcher server: owns the local watcher card, runs its read
// loop on a worker thread, and forwards the card's stream to at most 20 TCP
// clients. Each client first gets the bus speed code as decimal text, then
// every block of card event records unchanged; what a client sends is read
// and dropped.
//
// Everything here runs on the GUI thread; the card lives in the worker thread
// from startServer() on and its blocks arrive queued.
//
// Safety nets around the stream: the listening result is kept and a server that
// could not listen never opens the board; the speed text waits until the board
// has given a known speed (a client never reads "255"); a client whose unsent
// bytes pass the backlog limit is cut alone; an optional allow-list refuses
// other peers.
//
// A board whose link was lost (its read loop ended by itself) is opened again
// by the next scan start: the old link is dead even once the board is back.
// Until a scan runs again, the clients are told why nothing comes: those of
// the ended scan and those who connect get the notice "board lost"
// (servernotice.h) and their connection closes.
#ifndef QUENDRIX_ORVIGILSERVER_H
#define QUENDRIX_ORVIGILSERVER_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include "orvigilboard.h"
#include "orvigilcard.h"

class ClientView;
class QTcpServer;
class QTcpSocket;

class OrvigilServer : public QObject
{
    Q_OBJECT

public:
    static const quint8 MAX_CLIENTS = 20;
    // Unsent bytes a client may hold before it is cut: seconds of a busy bus.
    static const qint64 DEFAULT_BACKLOG_LIMIT = 8 * 1024 * 1024;
    // Bytes a client's socket buffers of what the client sends (then dropped).
    static const qint64 CLIENT_READ_BUFFER = 16 * 1024;
    // Bytes of a client's dropped at most in one pass of the event loop: a
    // client that sends much is read as fast as it sends, and the others
    // still get their turn.
    static const qint64 CLIENT_DROP_PER_PASS = 256 * 1024;

    // The parent is the window showing the clients (a ClientView); the board
    // is the first USB watcher port unless a test or a setting names another.
    OrvigilServer(QString address, int port, QObject* parent,
                  const OrvigilBoard& board = OrvigilBoard::usbPort(0));
    ~OrvigilServer() override;

    QDX_ERROR_CODE startServer();
    QDX_ERROR_CODE stopServer();
    QDX_ERROR_CODE startScan();
    QDX_ERROR_CODE stopScan();
    QDX_ERROR_CODE getLastOrvigilError() const;
    bool isConnected() const;
    bool isScanning() const;

    // The result of listening: 0, or the system code of the failure.
    bool isListening() const;
    QDX_ERROR_CODE listenError() const { return m_listenError; }
    quint16 serverPort() const;

    // Only these peers are served; an empty list serves every peer.
    void setAllowedClients(const QList<QHostAddress>& addresses) { m_allowed = addresses; }
    void setClientBacklogLimit(qint64 bytes) { m_backlogLimit = bytes; }

signals:
    void connected();
    void disconnected();
    void scanStopped();
    void scanStarted();

public slots:
    void onClientConnection();
    void onClientDisconnection();
    void onFipDataReceived(int flowType, QByteArray data);
    void onScanStarted();
    void onScanStopped();
    void onOrvigilConnected();
    void onOrvigilDisconnected();

private:
    void listen(const QString& address, int port);
    void acceptClient(QTcpSocket* socket);
    bool allowed(const QHostAddress& peer) const;
    bool speedKnown() const;
    void sendSpeedText(QTcpSocket* socket);
    void sendSpeedToWaitingClients();
    void writeBlock(QTcpSocket* socket, const QByteArray& data);
    void dropClient(QTcpSocket* socket);
    void refuse(QTcpSocket* socket, const char* reason, const QByteArray& notice);
    QDX_ERROR_CODE reopenBoard();
    bool scanUnderWay() const;
    void closeAllClients();
    ClientView* view() const;
    QString describe(QTcpSocket* socket) const;

    OrvigilCard* card = nullptr;
    QTcpServer* tcpServer = nullptr;
    QMap<QTcpSocket*, quint32> clients;
    quint32 clientCounter = 0;
    QThread workerThread;
    quint8 maxClients = MAX_CLIENTS;

    OrvigilBoard m_board;
    QDX_ERROR_CODE m_listenError = 0;
    QList<QHostAddress> m_allowed;
    qint64 m_backlogLimit = DEFAULT_BACKLOG_LIMIT;
    // Registered clients still waiting for a known speed before any byte.
    QSet<QTcpSocket*> m_waiting;
    // The read loop of the last scan has ended: its thread is only quitting.
    bool m_loopEnded = true;
    // The board's link was lost and no scan has opened it again since.
    bool m_boardLost = false;
};

#endif
