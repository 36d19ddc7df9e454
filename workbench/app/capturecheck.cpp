#include "capturecheck.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

namespace {

const int kPollMs = 100;
const int kBoundTicks = 600; // a minute, for a loaded machine

// A box the capture opened. A question (the cleaning of an earlier capture's
// backup in the demo's folder) is answered Yes, as a user starting a capture
// would, and the check goes on; any other box (a failure to start, an end on
// an error) is the reason of a failure: its text is returned and the box
// closed, so that the program can end.
QString answerModalBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return QString();
    const QString text = box->text();
    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
        QTextStream(stdout) << "capture check: answered Yes to: " << text << Qt::endl;
        yes->click();
        return QString();
    }
    box->done(QMessageBox::Ok);
    return text;
}

} // namespace

CaptureCheck::CaptureCheck(QWidget* window, std::function<void(bool)> done)
    : QObject(window)
    , m_window(window)
    , m_done(std::move(done))
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CaptureCheck::poll);
}

void CaptureCheck::start()
{
    m_step = Step::Counting;
    m_ticksLeft = kBoundTicks;
    // The timer runs before the click: a box the start opens runs an event
    // loop of its own, in which the check still sees it.
    m_poll.start();
    if (!pressButton())
        finish(false, QStringLiteral("the window has no capture button"));
}

bool CaptureCheck::pressButton()
{
    auto* button = m_window->findChild<QPushButton*>(QStringLiteral("startStopCapturingButton"));
    if (!button)
        return false;
    button->click();
    return true;
}

// The overview's frame total, shown with digit groups.
quint64 CaptureCheck::frameTotal() const
{
    const auto* label = m_window->findChild<QLabel*>(QStringLiteral("totalFrames"));
    QString digits;
    if (label)
        for (const QChar c : label->text())
            if (c.isDigit())
                digits += c;
    return digits.toULongLong();
}

bool CaptureCheck::captureIdle() const
{
    const auto* action = m_window->findChild<QAction*>(QStringLiteral("actionStartCapture"));
    return action && action->isEnabled();
}

void CaptureCheck::poll()
{
    const QString box = answerModalBox();
    if (!box.isEmpty() && m_failure.isEmpty())
        m_failure = QStringLiteral("the capture said: ") + box;
    if (m_step == Step::Counting) {
        m_frames = frameTotal();
        const bool counted = m_frames > 0 && !captureIdle();
        if (!counted && m_failure.isEmpty() && --m_ticksLeft >= 0)
            return;
        if (!counted && m_failure.isEmpty())
            m_failure = QStringLiteral("no frame counted within a minute");
        // A capture still running is stopped before the window closes.
        m_step = Step::Ending;
        m_ticksLeft = kBoundTicks;
        if (!captureIdle())
            pressButton();
        return;
    }
    if (captureIdle()) {
        m_frames = qMax(m_frames, frameTotal());
        finish(m_failure.isEmpty(), m_failure);
    } else if (--m_ticksLeft < 0) {
        finish(false, QStringLiteral("the capture did not end within a minute"));
    }
}

void CaptureCheck::finish(bool ok, const QString& why)
{
    m_poll.stop();
    QTextStream out(stdout);
    if (ok)
        out << "capture check: " << m_frames << " frames" << Qt::endl;
    else
        QTextStream(stderr) << "capture check failed: " << why << Qt::endl;
    m_done(ok);
}
