/*
 * Turns a failed start's code and stage into a sentence a user can act on. reason() looks at the
 * stage first (a late start, then an arbiter failure), then at the board-open code, then at the
 * range of station-file codes. Any other code falls back to the device-access library's own text
 * for it. Every sentence goes through the StartOutcome translation context.
 */
#include "startoutcome.h"

#include "buskernapi.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

constexpr quint32 CannotOpen = 0x30000002;
constexpr quint32 StationFileFirst = 0x30006000;
constexpr quint32 ValueRefused = 0x30006002;
constexpr quint32 StationFileLast = 0x30006004;
constexpr quint32 NoArbiterProgram = 0x30003002;
constexpr quint32 BoardNoAnswer = 0x30100009;

QString tr(const char* text)
{
    return QCoreApplication::translate("StartOutcome", text);
}

QString libraryText(quint32 code)
{
    // The library's text is decoded from the local 8-bit encoding and trimmed, since it is set
    // into or returned as a whole sentence.
    return QString::fromLocal8Bit(buskern_get_error_str(code)).trimmed();
}

// The device-access layer gives no reason when a board does not open; what
// can be said depends on the kind of board. A USB board, and a board served
// over TCP, which the network core lists as USB, fails when it does not
// answer, not for a driver.
QString notOpened(qint32 deviceType)
{
    switch (deviceType) {
    case 1:
        return tr("its PCI/PCIe board could not be opened (its driver is not loaded, or another program holds "
                  "the board).");
    case 2:
        return tr("its board does not answer (unplugged or switched off, its server stopped, or another program "
                  "holds it).");
    default:
        return tr("its binding names a kind of board that the network core does not know.");
    }
}

QString fileFault(quint32 code)
{
    // Any code from StationFileFirst to StationFileLast other than the two named here reads as not
    // a station file.
    switch (code) {
    case StationFileFirst:
        return tr("it cannot be read, is not well-formed XML or declares entities");
    case ValueRefused:
        return tr("it holds what the network core cannot take (a Mnemonic type it does not know, a stop bit "
                  "below the start bit, a list too long)");
    default:
        return tr("it is not a station file");
    }
}

QString fileRefused(const QString& file, quint32 line, quint32 code)
{
    const QString name = QFileInfo(file).fileName();
    // A line of 0 means the core named no line, so the sentence leaves the line out.
    if (line == 0)
        return tr("its station file %1 was refused: %2.").arg(name, fileFault(code));
    // The arguments are filled one at a time so that the line goes in as a number: %1 the file
    // name, %2 the line, %3 the fault.
    return tr("its station file %1 was refused at line %2: %3.").arg(name).arg(line).arg(fileFault(code));
}

QString arbiterFault(quint32 code)
{
    switch (code) {
    case NoArbiterProgram:
        return tr("its bus arbiter did not start: the station has no arbiter program for the macrocycle asked.");
    case BoardNoAnswer:
        return tr("its bus arbiter did not start: the board stopped answering.");
    default:
        return tr("its bus arbiter did not start: %1").arg(libraryText(code));
    }
}

}  // namespace

QString StartOutcome::reason() const
{
    if (stage == Stage::Late)
        return tr("it did not finish its start in time (its board or its station file took longer than the "
                  "connection waits) and was stopped.");
    if (stage == Stage::Arbiter)
        return arbiterFault(code);
    if (code == CannotOpen)
        return notOpened(deviceType);
    // Both bounds are inclusive, so each code from StationFileFirst through StationFileLast names
    // a station-file refusal.
    if (code >= StationFileFirst && code <= StationFileLast)
        return fileRefused(stationFile, fileLine, code);
    return libraryText(code);
}
