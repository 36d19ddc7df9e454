#pragma once

#include <QColor>
#include <QString>

// What the frame trace delegate asks of the main window: the control code of a
// frame type name and the colour the user chose for it. The main window
// implements it; tests give a fake.
class TraceViewHost
{
public:
    virtual ~TraceViewHost() = default;

    // The frame control code named `name` ("ID_DAT", "RP_DAT", ...); 0 for none.
    virtual unsigned char getControlCode(const QString& name) const = 0;
    // The trace colour kept for a control code, with a default for codes without one.
    virtual QColor getControlColor(unsigned char code) const = 0;
};
