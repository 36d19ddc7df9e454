#pragma once

#include <QFont>

// The workbench's font: the system's default family at 9 points. The form's
// sizes were drawn for it; the window grows its texts' room from there.
QFont workbenchFont();
