#include "qdxdevicesdetection.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <cstring>

QdxDevicesDetection::QdxDevicesDetection(QMutex* shared, QObject* parent)
    : QObject(parent), m_timer(new QTimer(this)), m_sharedMutex(shared)
{
    // The timer is a child, so it follows the object to the detection thread
    // and its ticks are delivered there. It starts in that thread: an active
    // timer moved to a thread leaves Qt a hand-over that only that thread's
    // events complete, lost when the thread ends before it ran one.
    m_timer->setInterval(IntervalMs);
    connect(m_timer, &QTimer::timeout, this, &QdxDevicesDetection::onUpdate);
}

QdxDevicesDetection::~QdxDevicesDetection() = default;

void QdxDevicesDetection::attachThread(QThread& thread)
{
    connect(&thread, &QThread::started, this, &QdxDevicesDetection::bkgdThread);
}

void QdxDevicesDetection::bkgdThread()
{
    // The loop sleeps until its thread has an event: a tick of the timer, a
    // queued call, or the wake-up of stopProcessing. A stop asked before the
    // thread got here is kept, so the loop then does not run at all.
    if (!m_stopRequested)
        m_timer->start();
    while (!m_stopRequested)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // The timer belongs to this thread: it is stopped here, before the
    // thread ends, so that it never fires into a finished thread.
    m_timer->stop();
}

void QdxDevicesDetection::stopProcessing()
{
    m_scanning = false;
    m_stopRequested = true;
    // An empty call queued to this object's thread wakes the loop from its
    // wait; it runs there, or is dropped with the object.
    QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
}

void QdxDevicesDetection::setScanning(bool on)
{
    if (on)
        m_forced = true;
    m_scanning = on;
}

// What tells one board from another, and a described board from one whose
// link was down when it was listed: its kind, number, product, version,
// speed, impedance and sub-system. Whether a board is open changes with
// every use and is left out.
QByteArray QdxDevicesDetection::identities(const FIP_DEVICECONF* boards, int count)
{
    QByteArray set;
    for (int i = 0; i < count; ++i) {
        const FIP_DEVICECONF& board = boards[i];
        const auto add = [&set](const auto& field) {
            set.append(reinterpret_cast<const char*>(&field), int(sizeof field));
        };
        add(board.device_type);
        add(board.device_index);
        add(board.product_number);
        add(board.device_version);
        add(board.fip_speed);
        add(board.fip_impedance);
        add(board.reserved);
    }
    return set;
}

void QdxDevicesDetection::onUpdate()
{
    if (!m_scanning)
        return;

    FIP_DEVICECONF descriptions[MaxBoards];
    std::memset(descriptions, 0, sizeof descriptions);
    quint8 listed = 0;
    {
        QMutexLocker lock(m_sharedMutex);
        buskern_get_devices_list(descriptions, &listed);
    }
    // A layer that reports more boards than a listing holds is cut at the
    // capacity; the records past it were never written.
    const int boardCount = qMin<int>(listed, MaxBoards);
    // The same number of boards may be another set: a board replaced, or a
    // board-file board whose link has come back.
    const QByteArray set = identities(descriptions, boardCount);
    if (!m_forced && set == m_lastSet)
        return;
    m_lastSet = set;

    QList<FIP_ARBITERCONF> boards;
    for (int i = 0; i < boardCount; ++i) {
        FIP_ARBITERCONF board;
        board.device = descriptions[i];
        board.led = LED_RGB_COLOR(0);
        QDX_ERROR_CODE error = 0;
        buskern_device_handle handle =
            buskern_device_open(descriptions[i].device_type, descriptions[i].device_index, &error);
        if (error == 0) {
            LED_RGB_COLOR colour = LED_RGB_COLOR(0);
            if (buskern_get_rgb_led(handle, &colour) == 0)
                board.led = colour;
            buskern_device_close(handle);
        }
        boards.append(board);
    }
    emit devicesListUpdated(boards);
    m_forced = false;
}
