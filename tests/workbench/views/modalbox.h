#pragma once

// A real modal box for the tests: a QMessageBox run by exec(), with its own
// event loop, in place of the recording stubs that return at once. Whatever
// arrives while a box is open (a socket's close, a deferred deletion, a
// runner's report) is served inside the box's loop, as in the program.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <functional>

namespace {

// Generous bound of one box, in ms.
constexpr int kModalBoxBoundMs = 20000;

// Shows a modal box and serves events until `closeWhen` holds, then closes it
// through the event queue, after the events already posted there. Returns
// false when the bound passed first.
inline bool runModalBox(const QString& text, const std::function<bool()>& closeWhen,
                        int boundMs = kModalBoxBoundMs)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Modal box"), text, QMessageBox::Ok);
    bool met = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        met = closeWhen();
        if (!met && clock.elapsed() < boundMs)
            return;
        poll.stop();
        QMetaObject::invokeMethod(
            &box, [&box] { box.done(QMessageBox::Ok); }, Qt::QueuedConnection);
    });
    poll.start();
    box.exec();
    return met;
}

} // namespace
