// The texts of trace line fields, written straight into the line's UTF-8
// bytes: a conversion composes a million lines a second, which leaves no
// room for a QString or a date format a field.
#ifndef QUENDRIX_TRACETEXT_H
#define QUENDRIX_TRACETEXT_H

#include <QByteArray>
#include <QString>

namespace tracetext {

// `value` with the French locale's digit groups ("1 234 567" with the
// locale's group separator).
void appendGrouped(QByteArray& out, quint64 value);
// "%4.2f" of a single precision value.
void appendFixed2(QByteArray& out, float value);
void appendDecimal(QByteArray& out, quint64 value);
// A field text from outside the program (a design's names, a frame's
// characters) made safe for a line of tab-separated fields: tab, CR, LF and
// every other control character become a space.
QString fieldText(const QString& text);

// "[yyyy-MM-dd] hh:mm:ss.zzz" of the local time of µs / 1000 ms, then the
// three digits of µs % 1000. The text up to the seconds is kept for the
// current second: frames come many to a second.
class DateText
{
public:
    void append(QByteArray& out, quint64 us);

private:
    qint64 m_second = -1;
    QByteArray m_text;
};

} // namespace tracetext

#endif
