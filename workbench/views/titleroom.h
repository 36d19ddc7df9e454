#pragma once

class QMessageBox;

// A message box is as wide as its text asks, and a window manager elides a
// title wider than that ("Connectio…o Network"): the box keeps room across
// for its whole title in the title bar's bold font, with the window icon and
// three title buttons beside it.
void keepRoomForTitle(QMessageBox& box);
