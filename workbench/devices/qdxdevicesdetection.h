#pragma once

#include "fiparbiterconf.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <limits>

class QMutex;
class QThread;
class QTimer;

// Keeps the list of attached FIP boards current. It lives on a thread of its
// own; every 10 s it lists the boards and, when the set of boards changed or
// a listing was asked for, opens each one briefly to read its LED colour and
// sends the whole list. The main window pauses it while a
// designed network runs on the boards.
class QdxDevicesDetection : public QObject
{
    Q_OBJECT

public:
    // Most boards one listing sends.
    static constexpr int MaxBoards = 50;
    // Room given to the network core's listing: as many records as its
    // one-byte count can name, so that no layer can write past it however
    // many boards it finds.
    static constexpr int ListRoom = std::numeric_limits<quint8>::max();
    static constexpr int IntervalMs = 10000;

    QdxDevicesDetection(QMutex* shared, QObject* parent = nullptr);
    ~QdxDevicesDetection() override;

    void attachThread(QThread& thread);
    void stopProcessing();
    void setScanning(bool on);

public slots:
    void bkgdThread();
    void onUpdate();

signals:
    void devicesListUpdated(QList<FIP_ARBITERCONF> boards);

private:
    static QByteArray identities(const FIP_DEVICECONF* boards, int count);

    QTimer* m_timer;
    QMutex* m_sharedMutex;
    // Set from the GUI thread, read by the detection thread when it wakes.
    // Never cleared: a stop asked before the loop began still ends it.
    std::atomic<bool> m_stopRequested{false};
    QByteArray m_lastSet;
    std::atomic<bool> m_scanning{true};
    std::atomic<bool> m_forced{false};
};
