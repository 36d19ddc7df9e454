#pragma once

#include "messageboxes.h"

#include <QColor>
#include <QMessageBox>
#include <QString>

class QWidget;
class WatcherPortsHost;

// Every modal dialog the main window opens goes through one provider: Qt's
// own dialogs in the program, a recording fake in tests, so that no test
// blocks on a modal loop.
class DialogProvider : public MessageBoxes
{
public:
    // A message box: the icon, title, text, informative text, the buttons and
    // the default one. Returns the button chosen (the escape button when the
    // box is closed).
    struct Question {
        QWidget* parent = nullptr;
        QString windowIcon;  // resource path, empty for none
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QString informativeText;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    virtual QMessageBox::StandardButton ask(const Question& question) = 0;
    // A box of the question's title that is open now (the latest such)
    // shows the question's text and informative text from now on: a box
    // that tells of something still under way, such as losses that add up
    // while it is open. Nothing happens when none is open.
    virtual void retell(const Question& question) { (void)question; }

    // Empty text when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter) = 0;
    // A name without suffix gets defaultSuffix (when given) before the
    // dialog asks whether to replace an existing file.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter, const QString& defaultSuffix = QString()) = 0;
    // One or more existing files; an empty list when cancelled.
    virtual QStringList openFileNames(QWidget* parent, const QString& directory) = 0;
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& directory) = 0;
    // An invalid colour when cancelled.
    virtual QColor colour(const QColor& initial, QWidget* parent, const QString& title) = 0;
    // The index of the chosen local watcher board, -1 when cancelled.
    virtual int watcherSelection(QWidget* parent, WatcherPortsHost* host) = 0;
    // The resource path of the icon chosen in the icon picker, empty when cancelled.
    virtual QString resourceIconName(QWidget* parent) = 0;

    // Qt's dialogs; lives as long as the program.
    static DialogProvider* standard();
};
