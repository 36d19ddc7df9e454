// "--check-capture": the run command's smoke check of a first capture. Once the
// window's project is open it presses the window's capture Start button, as a
// user does, waits until the overview's frame total shows frames (a minute at
// most), presses Stop and waits for the capture's end. It writes the count as
// "capture check: N frames" and says whether frames came. A question on the
// way (the cleaning of an earlier backup) is answered Yes.
#ifndef QUENDRIX_CAPTURECHECK_H
#define QUENDRIX_CAPTURECHECK_H

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

class CaptureCheck : public QObject
{
public:
    // done(true) once a capture has counted frames and ended; done(false)
    // when it could not start, counted none within the bound, or never ended.
    CaptureCheck(QWidget* window, std::function<void(bool)> done);
    void start();

private:
    enum class Step { Counting, Ending };
    void poll();
    void finish(bool ok, const QString& why);
    bool pressButton();
    quint64 frameTotal() const;
    bool captureIdle() const;

    QWidget* m_window;
    std::function<void(bool)> m_done;
    QTimer m_poll;
    int m_ticksLeft = 0;
    Step m_step = Step::Counting;
    quint64 m_frames = 0;
    QString m_failure;
};

#endif
