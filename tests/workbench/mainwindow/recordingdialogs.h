#pragma once

#include "dialogprovider.h"

#include <QList>
#include <QStringList>

#include <functional>

// The dialog provider of the tests: records every dialog asked for and
// answers from a queue (Cancel, empty text or an invalid colour once the
// queue is empty), so that no test waits on a modal loop.
class RecordingDialogs : public DialogProvider
{
public:
    struct Record {
        QString kind;  // "warning", "ask", "retell", "openFile", "saveFile", "openFiles", "directory", "colour", "watcher",
                       // "icon"
        QString title;
        QString text;
        QString informativeText;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString windowIcon;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    QList<Record> records;
    QList<QMessageBox::StandardButton> answers;
    QStringList paths;
    QList<QColor> colours;
    QList<int> watcherIndexes;
    QList<QStringList> fileLists;
    // What the last file dialog was opened with.
    QString lastDirectory;
    QString lastFilter;
    QString lastSuffix;

    void warning(QWidget*, const QString& title, const QString& text) override
    {
        records.append({QStringLiteral("warning"), title, text, {}, QMessageBox::Ok, QMessageBox::Ok, {}});
    }

    // Runs while a question is open, as the user's time before the answer
    // (a real box runs the event loop meanwhile).
    std::function<void()> whileAsking;

    QMessageBox::StandardButton ask(const Question& q) override
    {
        records.append({QStringLiteral("ask"), q.title, q.text, q.informativeText, q.buttons, q.defaultButton,
                        q.windowIcon, q.icon});
        if (whileAsking)
            whileAsking();
        return answers.isEmpty() ? QMessageBox::Cancel : answers.takeFirst();
    }

    // A new text for an open box, recorded as its own kind.
    void retell(const Question& q) override
    {
        records.append({QStringLiteral("retell"), q.title, q.text, q.informativeText, q.buttons, q.defaultButton,
                        q.windowIcon, q.icon});
    }

    QString openFileName(QWidget*, const QString& caption, const QString& directory, const QString& filter) override
    {
        lastDirectory = directory;
        lastFilter = filter;
        return pathFor(QStringLiteral("openFile"), caption);
    }

    QString saveFileName(QWidget*, const QString& caption, const QString& directory, const QString& filter,
                         const QString& defaultSuffix) override
    {
        lastDirectory = directory;
        lastFilter = filter;
        lastSuffix = defaultSuffix;
        return pathFor(QStringLiteral("saveFile"), caption);
    }

    // Answers from fileLists: one list per call, an empty one when none is queued.
    QStringList openFileNames(QWidget*, const QString& directory) override
    {
        lastDirectory = directory;
        records.append({QStringLiteral("openFiles"), {}, {}, {}, {}, QMessageBox::NoButton, {}});
        return fileLists.isEmpty() ? QStringList() : fileLists.takeFirst();
    }

    QString existingDirectory(QWidget*, const QString& caption, const QString& directory) override
    {
        lastDirectory = directory;
        return pathFor(QStringLiteral("directory"), caption);
    }

    QColor colour(const QColor&, QWidget*, const QString& title) override
    {
        records.append({QStringLiteral("colour"), title, {}, {}, {}, QMessageBox::NoButton, {}});
        return colours.isEmpty() ? QColor() : colours.takeFirst();
    }

    int watcherSelection(QWidget*, WatcherPortsHost*) override
    {
        records.append({QStringLiteral("watcher"), {}, {}, {}, {}, QMessageBox::NoButton, {}});
        return watcherIndexes.isEmpty() ? -1 : watcherIndexes.takeFirst();
    }

    QString resourceIconName(QWidget*) override
    {
        return pathFor(QStringLiteral("icon"), QString());
    }

    QStringList kinds() const
    {
        QStringList list;
        for (const Record& record : records)
            list << record.kind;
        return list;
    }

private:
    QString pathFor(const QString& kind, const QString& caption)
    {
        records.append({kind, caption, {}, {}, {}, QMessageBox::NoButton, {}});
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }
};
