#pragma once

#include <QString>

// The main window's status bar, as the models that refuse an edit reach it.
// The main window implements it; tests give a fake.
class StatusBarHost
{
public:
    virtual ~StatusBarHost() = default;

    // Shows the text with the icon of its level (0 information, 1 warning,
    // 2 error) until the status bar's clearing timer runs out.
    virtual void updateStatusBar(quint8 level, const QString& text) = 0;
};
