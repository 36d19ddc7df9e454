/*
 * Writes trace field texts as UTF-8 straight into a Bytes buffer: plain and digit-grouped
 * decimals, two-decimal fixed values, control characters replaced by spaces, and dates whose text
 * up to the seconds is rebuilt only when the second changes. Bytes grows by at least half its
 * capacity plus 64 bytes, so appending many short pieces rarely reallocates.
 */
#include "tracetext.h"

#include <algorithm>
#include <charconv>

#include <QDateTime>
#include <QLocale>

namespace tracetext {

namespace {

const std::string& groupSeparator()
{
    // Built once, on first use. The separator may be more than one UTF-8 byte.
    static const std::string separator = QString(QLocale(QLocale::French).groupSeparator()).toStdString();
    return separator;
}

// Writes exactly `digits` digits, padded with leading zeros: 7 with 3 digits gives "007". Digits
// above those are dropped, and text holds at most 8.
void appendDigits(Bytes& out, unsigned value, int digits)
{
    char text[8];
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        text[i] = char('0' + value % 10);
    out.append(text, size_t(digits));
}

} // namespace

void appendDecimal(Bytes& out, quint64 value)
{
    char text[24] = {};
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, size_t(end - text));
}

void appendGrouped(Bytes& out, quint64 value)
{
    char text[24] = {};
    const int digits = int(std::to_chars(text, text + sizeof text, value).ptr - text);
    const std::string& separator = groupSeparator();
    // 1234567 has 7 digits, so the first group is "1", then "234" and "567". 123456 gives a first
    // group of 3.
    int first = digits % 3;
    if (first == 0)
        first = 3;
    out.append(text, size_t(first));
    for (int i = first; i < digits; i += 3) {
        out.append(separator);
        out.append(text + i, 3);
    }
}

void appendFixed2(Bytes& out, float value)
{
    // Exactly what printf's "%.2f" makes of the value; "%4.2f" never pads,
    // as "0.00" is already four characters and the values are not negative.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    out.append(text, size_t(result.ptr - text));
}

QString fieldText(const QString& text)
{
    QString safe = text;
    for (QChar& c : safe) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return safe;
}

void DateText::append(Bytes& out, quint64 us)
{
    // us = 1234567890 gives ms 1234567 and second 1234. The date text is followed by ".567" and
    // then "890".
    const qint64 ms = qint64(us / 1000);
    const qint64 second = ms / 1000;
    if (second != m_second) {
        m_second = second;
        m_text = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("[yyyy-MM-dd] hh:mm:ss")).toStdString();
    }
    out.append(m_text);
    out.append('.');
    appendDigits(out, unsigned(ms % 1000), 3);
    appendDigits(out, unsigned(us % 1000), 3);
}

void Bytes::reserve(size_t capacity)
{
    // Passes capacity - m_size because grow() sizes to m_size + more.
    if (capacity > m_capacity)
        grow(capacity - m_size);
}

void Bytes::release()
{
    m_data.reset();
    m_size = m_capacity = 0;
}

void Bytes::grow(size_t more)
{
    // Example: size 90, capacity 100, appending 20 gives max(110, 214), so 214. An empty buffer
    // gets at least 64.
    const size_t capacity = std::max(m_size + more, m_capacity + m_capacity / 2 + 64);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (m_size)
        std::memcpy(bigger.get(), m_data.get(), m_size);
    m_data.swap(bigger);
    m_capacity = capacity;
}

} // namespace tracetext
