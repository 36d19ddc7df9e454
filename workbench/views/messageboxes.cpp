#include "messageboxes.h"

#include <QMessageBox>

namespace {

class StandardMessageBoxes : public MessageBoxes
{
public:
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    }
};

} // namespace

MessageBoxes* MessageBoxes::standard()
{
    static StandardMessageBoxes boxes;
    return &boxes;
}
