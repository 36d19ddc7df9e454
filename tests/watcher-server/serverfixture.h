// Shared pieces of the watcher server tests: a stand-in for the window's
// client table, the simulated watcher board behind the card library's TCP
// transport, and a free port.
#ifndef TESTS_WATCHERSERVER_SERVERFIXTURE_H
#define TESTS_WATCHERSERVER_SERVERFIXTURE_H

#include <QObject>
#include <QStringList>
#include <QTcpServer>

#include "SimCard.h"
#include "SimWatcher.h"
#include "clientview.h"
#include "FreePort.h"
#include "orvigilboard.h"

const int kBound = 10000; // ms: generous bound of every wait

inline QByteArray qbytes(const simcard::Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

inline QByteArray concatEvents(const std::vector<simcard::Bytes>& events)
{
    QByteArray out;
    for (const simcard::Bytes& e : events)
        out.append(qbytes(e));
    return out;
}

// The window's client table, as rows "number address".
class FakeView : public QObject, public ClientView
{
public:
    void addClientToView(quint32 number, QString address) override
    {
        rows << QStringLiteral("%1 %2").arg(number).arg(address);
        ++added;
    }
    void removeClientToView(quint32 number) override
    {
        const QString prefix = QStringLiteral("%1 ").arg(number);
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].startsWith(prefix)) {
                rows.removeAt(i);
                break;
            }
        }
        ++removed;
    }
    void showClientNotice(const QString& text) override { notices << text; }
    QStringList rows;
    QStringList notices;
    int added = 0;
    int removed = 0;
};

// A watcher board at the given speed code, serving on a free loopback port;
// while it scans it sends `rate` frames a second, `perEvent` to an event, and
// stops after `limit` frames (0: never).
struct SimBoard {
    explicit SimBoard(uint8_t speed, uint32_t rate = 1000, unsigned perEvent = 8, uint64_t limit = 0)
        : watcher(card, speed)
    {
        watcher.set_rate(rate);
        watcher.set_frames_per_event(perEvent);
        watcher.set_frame_limit(limit);
        started = card.start(0);
    }
    OrvigilBoard board() const { return OrvigilBoard::tcpGateway(QStringLiteral("127.0.0.1"), card.port()); }
    simcard::SimCard card;
    simcard::SimWatcher watcher;
    bool started = false;
};

// A loopback port of this test's own (see FreePort.h), nobody listens on it now.
inline int freePort()
{
    return testsupport::freePort();
}

#endif
