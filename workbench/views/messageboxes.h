#pragma once

#include <QString>

class QWidget;

// The message boxes that objects of the workbench show on their own. The
// standard set shows Qt's modal boxes; tests give a fake that records them,
// so that no test waits on a modal box.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;

    // A warning box with an OK button.
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;

    // Qt's boxes; lives as long as the program.
    static MessageBoxes* standard();
};
