// The user's settings store: window layout and every option between runs.
#include "FS.h"

void FS::readSettings()
{
    // The stored layout and options are applied by the settings code; until
    // then the form's own states stand.
}

void FS::writeSettings() {}

void FS::updateButtonsColor()
{
    // Paints the frame-colour buttons from controlColorMap (option pickers).
}
