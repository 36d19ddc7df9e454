// Lets GoogleTest print the Qt values these tests compare.
#ifndef QUENDRIX_QT_PRINT_H
#define QUENDRIX_QT_PRINT_H

#include <ostream>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// GoogleTest picks these overloads by argument type to print compared values; the quotes make
// leading or trailing spaces visible.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

// Bytes print as lowercase hex, two digits each: {0x0A, 0xFF} prints as 0aff.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << bytes.toHex().toStdString();
}

#endif
