#include "qdxdevicesdetection.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <cstddef>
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
    // The record is packed: its fields are copied as bytes, never read in
    // place through a reference.
    using D = FIP_DEVICECONF;
    QByteArray set;
    for (int i = 0; i < count; ++i) {
        const char* record = reinterpret_cast<const char*>(&boards[i]);
        const auto add = [&set, record](size_t offset, size_t size) { set.append(record + offset, int(size)); };
        add(offsetof(D, device_type), sizeof(D::device_type));
        add(offsetof(D, device_index), sizeof(D::device_index));
        add(offsetof(D, product_number), sizeof(D::product_number));
        add(offsetof(D, device_version), sizeof(D::device_version));
        add(offsetof(D, fip_speed), sizeof(D::fip_speed));
        add(offsetof(D, fip_impedance), sizeof(D::fip_impedance));
        add(offsetof(D, reserved), sizeof(D::reserved));
    }
    return set;
}

void QdxDevicesDetection::onUpdate()
{
    if (!m_scanning)
        return;

    FIP_DEVICECONF descriptions[ListRoom];
    std::memset(descriptions, 0, sizeof descriptions);
    quint8 listed = 0;
    {
        QMutexLocker lock(m_sharedMutex);
        buskern_get_devices_list(descriptions, &listed);
    }
    // Boards past the listing's capacity are left out.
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
