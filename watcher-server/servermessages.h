// Messages of the watcher server window for the user: a message box on a
// display, a line on standard error without one (a headless or off-screen
// run), so a failure is never lost and never blocks an unattended server.
#ifndef QUENDRIX_SERVERMESSAGES_H
#define QUENDRIX_SERVERMESSAGES_H

#include <QMessageBox>
#include <QString>

class QWidget;

namespace ServerMessages {

bool hasDisplay();
void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);

} // namespace ServerMessages

#endif
