#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Readings and texts of the item controller panels that need no widget:
// the data bytes of a Data cell, the report text of a result code, counters
// in French digit groups and the file transfer's state and progress.
namespace PanelValues {

// The bytes of a Data cell, exactly `count` of them: token i (hexadecimal,
// low 8 bits) is byte i; a missing or unreadable token gives 0; extra tokens
// are ignored.
QByteArray dataBytes(const QString& text, int count);
// The number of tokens of a Data cell.
int dataTokenCount(const QString& text);
// One byte as the grid and the Data cell show it: two upper-case digits.
QString byteText(quint8 byte);
// A grid cell's text read as hexadecimal, low 8 bits; 0 when it does not read.
quint8 cellByte(const QString& text);

// A Report Code cell: " - " when it does not read as hexadecimal, "Success"
// for 0, on a variable page "Never seen on the network" for the code of a
// variable never received, else the network core's text of the code.
QString reportText(const QString& cell, bool variablePage);
// The code of a variable never received on the bus.
constexpr quint32 kNeverSeenCode = 0x60000000u;

// A cell read as an unsigned 64-bit count; 0 when it does not read.
quint64 readCount(const QVariant& cell, bool* ok = nullptr);
// A count with its digits grouped by three in the French manner.
QString frenchCount(quint64 value);

// The file transfer's state text: 0 "Idle", 1 in progress ("Transfer in
// progress..." when sending, "Receiving Data..." when receiving), 2
// "Complete", 3 "Aborted", any other value empty.
QString transferStateText(quint8 state, bool sending);
// Percent of the packets done, 0 without a total; computed in 64 bits so
// that no packet count overflows it.
int transferProgress(quint64 current, quint64 total);

}  // namespace PanelValues
