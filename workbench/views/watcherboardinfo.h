#pragma once

#include <QString>
#include <QtGlobal>

// What the watcher selection dialog shows of a board besides its index: the
// product number taken from its serial number, and the bus speed read from
// its speed register.
namespace WatcherBoardInfo {

// "0x" + the serial number's two parts around "-", the second without its
// first character ("12AB-C34DE" gives "0x12AB34DE"); "-" for any serial
// number that is not 10 characters in two non-empty parts.
QString productNumber(const QString& serialNumber);

// The speed text of the speed register's first byte (speed code + 1 in its
// low 3 bits); "-" for a value that names no speed.
QString speedText(quint8 speedRegister);

// Connects a card client to the FTDI port, reads the speed register and
// disconnects; "-" when the board cannot be reached or read.
QString readSpeed(quint32 portIndex);

} // namespace WatcherBoardInfo
