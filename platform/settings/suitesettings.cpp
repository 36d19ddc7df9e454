#include "suitesettings.h"

#include <QTextCodec>

namespace {

// UTF-8 that keeps every character. Qt hands the codec of a settings file
// each character of a value one UTF-16 unit at a time, and its UTF-8 codec,
// given no state, drops each half of a character beyond the first 65,536 (an
// emoji, a rare ideograph): written back, a folder named with one would lose
// it. The two halves come one after the other, so the first half waits here
// for the second (per thread: Qt writes a file in one go on one thread); a
// half without its other, which no valid text holds, is written as '?' with
// the next character. Reading gets whole runs of bytes, which plain UTF-8
// decodes.
class SettingsCodec : public QTextCodec
{
public:
    SettingsCodec()
        : m_utf8(QTextCodec::codecForMib(kUtf8Mib))
    {
    }
    QByteArray name() const override { return QByteArrayLiteral("Quendrix-Settings-UTF-8"); }
    // No registered character set: a number of the private range Qt's own
    // unregistered codecs use too.
    int mibEnum() const override { return -7203; }

protected:
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override
    {
        return m_utf8->toUnicode(in, length, state);
    }
    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState* state) const override
    {
        if (state)
            return m_utf8->fromUnicode(in, length, state);
        thread_local ConverterState pending(IgnoreHeader);
        pending.invalidChars = 0;
        return m_utf8->fromUnicode(in, length, &pending);
    }

private:
    static constexpr int kUtf8Mib = 106;
    QTextCodec* const m_utf8;
};

// Qt owns the codecs once made, and deletes them as the process ends.
QTextCodec* settingsCodec()
{
    static QTextCodec* const codec = new SettingsCodec;
    return codec;
}

QString programName(SuiteSettings::Program program)
{
    switch (program) {
    case SuiteSettings::Ferroscope:
        return QStringLiteral("Ferroscope");
    case SuiteSettings::OrvigilServer:
        return QStringLiteral("OrvigilServer");
    }
    Q_UNREACHABLE();
}

} // namespace

SuiteSettings::SuiteSettings(Program program)
    : QSettings(QStringLiteral("Quendrix"), programName(program))
{
    // After the constructor: a file that begins with a byte order mark has
    // set Qt's UTF-8 codec by then, which this one stands in for.
    setIniCodec(settingsCodec());
}
