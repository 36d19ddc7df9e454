/*
 * Supplies the standard MessageBoxes: one program-wide instance whose warning shows a modal Qt
 * warning box with an OK button and returns only once it is closed.
 */
#include "messageboxes.h"

#include "titleroom.h"

#include <QMessageBox>

namespace {

class StandardMessageBoxes : public MessageBoxes
{
public:
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        keepRoomForTitle(box);
        box.exec();
    }
};

} // namespace

MessageBoxes* MessageBoxes::standard()
{
    static StandardMessageBoxes boxes;
    return &boxes;
}
