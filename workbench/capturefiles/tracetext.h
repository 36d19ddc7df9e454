// The texts of trace line fields, written straight into the line's UTF-8
// bytes: a conversion composes a million lines a second, which leaves no
// room for a QString or a date format a field.
#ifndef QUENDRIX_TRACETEXT_H
#define QUENDRIX_TRACETEXT_H

#include <cstring>
#include <memory>
#include <string>

#include <QByteArray>
#include <QString>

namespace tracetext {

// Bytes appended with an inline copy: the lines are composed from many
// short pieces.
class Bytes
{
public:
    void append(const char* data, size_t size)
    {
        if (size > m_capacity - m_size)
            grow(size);
        std::memcpy(m_data.get() + m_size, data, size);
        m_size += size;
    }
    void append(char c) { append(&c, 1); }
    void append(const std::string& text) { append(text.data(), text.size()); }
    void append(const QByteArray& text) { append(text.constData(), size_t(text.size())); }
    void append(const Bytes& other) { append(other.data(), other.size()); }

    const char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    size_t capacity() const { return m_capacity; }
    // Keeps the capacity.
    void clear() { m_size = 0; }
    void reserve(size_t capacity);
    // Frees what is held.
    void release();

private:
    void grow(size_t more);

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// `value` with the French locale's digit groups ("1 234 567" with the
// locale's group separator).
void appendGrouped(Bytes& out, quint64 value);
// "%4.2f" of a single precision value.
void appendFixed2(Bytes& out, float value);
void appendDecimal(Bytes& out, quint64 value);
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
    void append(Bytes& out, quint64 us);

private:
    qint64 m_second = -1;
    std::string m_text;
};

} // namespace tracetext

#endif
