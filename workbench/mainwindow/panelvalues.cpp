/*
 * Turns item controller cells into bytes, texts and numbers with free functions that keep no
 * state. Tokens are split and read through RunnerText, and report codes are named by the network
 * core.
 */
#include "panelvalues.h"

#include "BusKern.h"
#include "runnertext.h"

#include <QCoreApplication>
#include <QLocale>

#include <limits>

namespace PanelValues {

QByteArray dataBytes(const QString& text, int count)
{
    const QStringList tokens = RunnerText::dataTokens(text);
    // qMax turns a negative count into an empty array. Bytes past the last token stay 0: count 3
    // with two tokens leaves byte 2 at 0.
    QByteArray bytes(qMax(count, 0), '\0');
    for (int i = 0; i < bytes.size() && i < tokens.size(); ++i)
        bytes[i] = static_cast<char>(RunnerText::tokenByte(tokens.at(i)));
    return bytes;
}

int dataTokenCount(const QString& text)
{
    return RunnerText::dataTokens(text).size();
}

QString byteText(quint8 byte)
{
    // %02x gives lower-case digits, and toUpper lifts them: 10 becomes "0A".
    return QString::asprintf("%02x", byte).toUpper();
}

quint8 cellByte(const QString& text)
{
    return RunnerText::tokenByte(text);
}

QString reportText(const QString& cell, bool variablePage)
{
    bool ok = false;
    const quint32 code = RunnerText::readCode(cell, &ok);
    if (!ok)
        return QStringLiteral(" - ");
    if (code == 0)
        return QCoreApplication::translate("FS", "Success");
    // The never-seen code is only named on variable pages; elsewhere it falls through to the
    // core's text.
    if (variablePage && code == kNeverSeenCode)
        return QCoreApplication::translate("FS", "Never seen on the network");
    return QString::fromLatin1(buskern_get_error_str(code));
}

quint64 readCount(const QVariant& cell, bool* ok)
{
    bool read = false;
    // Reads as decimal. A returned 0 is ambiguous, so only *ok tells an unreadable cell from a
    // real zero.
    const quint64 value = cell.toString().toULongLong(&read);
    if (ok)
        *ok = read;
    return read ? value : 0;
}

QString frenchCount(quint64 value)
{
    // The French locale groups the digits by three.
    return QLocale(QLocale::French).toString(value);
}

QString transferStateText(quint8 state, bool sending)
{
    switch (state) {
    case 0:
        return QCoreApplication::translate("FS", "Idle");
    case 1:
        return sending ? QCoreApplication::translate("FS", "Transfer in progress...")
                       : QCoreApplication::translate("FS", "Receiving Data...");
    case 2:
        return QCoreApplication::translate("FS", "Complete");
    case 3:
        return QCoreApplication::translate("FS", "Aborted");
    default:
        return QString();
    }
}

int transferProgress(quint64 current, quint64 total)
{
    if (total == 0)
        return 0;
    // The percentage truncates: 37 of 80 gives 3700 / 80 = 46. Results above int's maximum are
    // clamped.
    return static_cast<int>(qMin<quint64>(current * 100 / total, std::numeric_limits<int>::max()));
}

}  // namespace PanelValues
