/*
 * Puts every dialog of the provider on Qt's own dialog classes, with a single instance that
 * standard() hands out. Each question box that ask opens is listed while its modal loop runs. Any
 * code that gets control during that loop can then find the box by its title through retell and
 * change its texts without closing it.
 */
#include "dialogprovider.h"

#include "ovselectiondialog.h"
#include "resourceicondialog.h"
#include "titleroom.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QIcon>

namespace {

class StandardDialogs : public DialogProvider
{
public:
    // Warnings go to the standard message boxes rather than through ask, so they are not listed
    // for retell.
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        MessageBoxes::standard()->warning(parent, title, text);
    }

    QMessageBox::StandardButton ask(const Question& question) override
    {
        // The box lives on the stack for the length of the modal loop, under the question's
        // parent.
        QMessageBox box(question.parent);
        // An empty resource path leaves the box with the default window icon.
        if (!question.windowIcon.isEmpty())
            box.setWindowIcon(QIcon(question.windowIcon));
        box.setIcon(question.icon);
        box.setWindowTitle(question.title);
        box.setText(question.text);
        box.setInformativeText(question.informativeText);
        box.setStandardButtons(question.buttons);
        box.setDefaultButton(question.defaultButton);
        keepRoomForTitle(box);
        // The box is listed just before its loop starts and removed right after it ends. The list
        // therefore never holds a box that has been destroyed, and nested boxes stack with the
        // innermost last.
        m_open.append(&box);
        // With standard buttons, exec returns the chosen button's value, so the cast gives back
        // the StandardButton.
        const int answer = box.exec();
        m_open.removeOne(&box);
        return static_cast<QMessageBox::StandardButton>(answer);
    }

    void retell(const Question& question) override
    {
        // The search runs from the end of the list, so the latest box with this title wins. The
        // title must match exactly, and without a match nothing happens.
        for (int i = m_open.size() - 1; i >= 0; --i) {
            QMessageBox* box = m_open.at(i);
            if (box->windowTitle() != question.title)
                continue;
            box->setText(question.text);
            box->setInformativeText(question.informativeText);
            return;
        }
    }

    QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                         const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, directory, filter);
    }

    QString saveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                         const QString& defaultSuffix) override
    {
        // A dialog object is used instead of the static getter so that the default suffix can be
        // set before the user confirms.
        QFileDialog dialog(parent, caption, directory, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix);
        // Cancelling, or accepting with no file selected, gives an empty name.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    }

    QStringList openFileNames(QWidget* parent, const QString& directory) override
    {
        // No caption or filter is given, so the dialog offers every file in the directory.
        QFileDialog dialog(parent);
        dialog.setDirectory(directory);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        if (dialog.exec() != QDialog::Accepted)
            return QStringList();
        return dialog.selectedFiles();
    }

    QString existingDirectory(QWidget* parent, const QString& caption, const QString& directory) override
    {
        return QFileDialog::getExistingDirectory(parent, caption, directory);
    }

    QColor colour(const QColor& initial, QWidget* parent, const QString& title) override
    {
        // QColorDialog returns an invalid colour when the user cancels.
        return QColorDialog::getColor(initial, parent, title);
    }

    int watcherSelection(QWidget* parent, WatcherPortsHost* host) override
    {
        return OvSelectionDialog::getOvSelectionIndex(parent, host);
    }

    QString resourceIconName(QWidget* parent) override
    {
        return ResourceIconDialog::getResourceIconName(parent);
    }

private:
    // The boxes open now, innermost last (a box's loop may open another).
    QList<QMessageBox*> m_open;
};

} // namespace

DialogProvider* DialogProvider::standard()
{
    // A function-local static is built on its first call, thread-safely since C++11, and destroyed
    // at program exit. Every caller gets the same instance and so shares its list of open boxes.
    static StandardDialogs dialogs;
    return &dialogs;
}
