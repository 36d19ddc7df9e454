/*
 * Shows a titled message to the user. It uses a modal box with one Ok button when a display
 * exists, and otherwise a line on standard error that is flushed at once.
 */
#include "servermessages.h"

#include <stdio.h>

#include <QGuiApplication>

namespace {

void show(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text)
{
    if (!ServerMessages::hasDisplay()) {
        fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        fflush(stderr);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

bool ServerMessages::hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    // Only the offscreen and minimal platforms count as having no display; any other platform name
    // gets a box.
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ServerMessages::information(QWidget* parent, const QString& title, const QString& text)
{
    show(QMessageBox::Information, parent, title, text);
}

void ServerMessages::warning(QWidget* parent, const QString& title, const QString& text)
{
    show(QMessageBox::Warning, parent, title, text);
}
