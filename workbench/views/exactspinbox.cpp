/*
 * Implements a spin box that holds one of four number kinds in a QVariant, read and written as
 * exact text rather than through locale-dependent conversion. Typed text is classified by validate
 * through read; onTextEdited stores any text that reads fully as the new value, and setValue
 * converts and reformats. Stepping goes through stepped, which saturates integers at their limits
 * and clamps floating numbers to the finite range, and stepEnabled tries a step each way to enable
 * the arrows. Only Int64 has a range that can be set; the other kinds span their type.
 */
#include "exactspinbox.h"

#include "mnemocodec.h"

#include <QLineEdit>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

// Reads the whole text as a T. from_chars is exact, works on a full stop
// whatever the locale and keeps subnormal numbers.
template <typename T>
ExactSpinBox::Reading ExactSpinBox::readWhole(const QByteArray& text, T* value)
{
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // from_chars takes no leading plus, so it is skipped here; a lone "+" then leaves nothing and
    // reads as incomplete.
    if (begin != end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, *value);
    // Incomplete when the text is empty, when characters are left over ("12a" stops at "a") or
    // when nothing parses; out of range when the number parses but does not fit the type.
    if (begin == end || result.ptr != end || result.ec == std::errc::invalid_argument)
        return Reading::Incomplete;
    return result.ec == std::errc() ? Reading::Value : Reading::OutOfRange;
}

namespace {

template <typename T>
QString writeShortest(T value)
{
    // More room than the shortest round-trip text of any float or double needs.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

template <typename T>
T saturatedStep(T value, int steps)
{
    const T top = std::numeric_limits<T>::max();
    const T bottom = std::numeric_limits<T>::lowest();
    // Compared before adding so the sum cannot overflow: max - 1 stepped by 5 gives max.
    if (steps > 0)
        return value > top - T(steps) ? top : T(value + T(steps));
    // The step is negated in qint64 so that the lowest int negates without overflowing.
    const T down = T(-qint64(steps));
    return value < bottom + down ? bottom : T(value - down);
}

template <typename T>
T clampedStep(T value, int steps)
{
    // Rounding can swallow a step, as in 1e20f + 1 == 1e20f; stepEnabled then turns that arrow
    // off.
    const T stepped = value + T(steps);
    // A NaN value stays as it is.
    if (std::isnan(stepped))
        return value;
    const T top = std::numeric_limits<T>::max();
    // Results past the finite range are clamped to plus or minus max, so a step never yields
    // infinity.
    return stepped > top ? top : (stepped < -top ? -top : stepped);
}

// Characters that a number being typed may hold before it reads as one. A
// minus sign is kept for unsigned numbers too, so that a negative entry is
// refused whole rather than read without its sign.
bool mayBecomeNumber(const QString& text, bool floating)
{
    for (const QChar c : text) {
        const bool allowed = c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')
                             || (floating && (c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E')));
        // Also refuses non-ASCII digits, which isDigit accepts but from_chars does not read.
        if (!allowed || c.unicode() > 0x7f)
            return false;
    }
    return true;
}

}  // namespace

ExactSpinBox::ExactSpinBox(Kind kind, QWidget* parent)
    : QAbstractSpinBox(parent),
      m_kind(kind),
      m_low(std::numeric_limits<qlonglong>::min()),
      m_high(std::numeric_limits<qlonglong>::max())
{
    // Reading and writing here do not use the locale; the base class gets a fixed English one.
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    connect(lineEdit(), &QLineEdit::textEdited, this, &ExactSpinBox::onTextEdited);
    // Goes through converted, so the value has the kind's type from the start.
    setValue(QVariant(0));
}

QVariant ExactSpinBox::minimum() const
{
    switch (m_kind) {
    case Kind::Int64:
        return QVariant(m_low);
    case Kind::UInt64:
        return QVariant(qulonglong(0));
    case Kind::Float:
        return QVariant(-std::numeric_limits<float>::max());
    case Kind::Double:
        break;
    }
    return QVariant(-std::numeric_limits<double>::max());
}

QVariant ExactSpinBox::maximum() const
{
    switch (m_kind) {
    case Kind::Int64:
        return QVariant(m_high);
    case Kind::UInt64:
        return QVariant(std::numeric_limits<qulonglong>::max());
    case Kind::Float:
        return QVariant(std::numeric_limits<float>::max());
    case Kind::Double:
        break;
    }
    return QVariant(std::numeric_limits<double>::max());
}

void ExactSpinBox::setIntegerRange(qlonglong minimum, qlonglong maximum)
{
    // The check runs only in debug builds, and the current value is not checked against the new
    // range.
    Q_ASSERT(m_kind == Kind::Int64 && minimum <= maximum);
    m_low = minimum;
    m_high = maximum;
}

bool ExactSpinBox::isPastRange() const
{
    QVariant value;
    // Only integers can keep text past their range, since validate refuses such floating text.
    return isInteger() && read(text(), &value) == Reading::OutOfRange;
}

QVariant ExactSpinBox::value() const
{
    return m_value;
}

void ExactSpinBox::setValue(const QVariant& value)
{
    m_value = converted(value);
    lineEdit()->setText(format(m_value));
}

QVariant ExactSpinBox::converted(const QVariant& value) const
{
    // Text is read exactly; a number of another type is converted by Qt.
    if (value.userType() == QMetaType::QString) {
        // Text that fails the exact reading, including text past an Int64 range, falls through to
        // Qt's conversion below.
        QVariant read;
        if (parse(value.toString().trimmed(), &read))
            return read;
    }
    switch (m_kind) {
    case Kind::Int64:
        return QVariant(value.toLongLong());
    case Kind::UInt64:
        return QVariant(value.toULongLong());
    case Kind::Float:
        return QVariant(value.toFloat());
    case Kind::Double:
        break;
    }
    return QVariant(value.toDouble());
}

bool ExactSpinBox::parse(const QString& text, QVariant* value) const
{
    return read(text, value) == Reading::Value;
}

ExactSpinBox::Reading ExactSpinBox::read(const QString& text, QVariant* value) const
{
    const QByteArray latin = text.toLatin1();
    Reading reading = Reading::Incomplete;
    switch (m_kind) {
    case Kind::Int64: {
        qlonglong number = 0;
        reading = readWhole(latin, &number);
        // The range applies only to a full reading; *value gets the number read whatever the
        // outcome.
        if (reading == Reading::Value && (number < m_low || number > m_high))
            reading = Reading::OutOfRange;
        *value = number;
        break;
    }
    case Kind::UInt64: {
        qulonglong number = 0;
        // A negative number lies below the range; a lone sign is not one yet.
        if (latin.startsWith('-'))
            reading = readWhole(latin.mid(1), &number) == Reading::Incomplete ? Reading::Incomplete : Reading::OutOfRange;
        else
            reading = readWhole(latin, &number);
        *value = number;
        break;
    }
    case Kind::Float: {
        float number = 0;
        reading = readWhole(latin, &number);
        // from_chars reads text such as "inf" or "nan"; treating it as out of range keeps the
        // value finite.
        if (reading == Reading::Value && !std::isfinite(number))
            reading = Reading::OutOfRange;
        *value = number;
        break;
    }
    case Kind::Double: {
        double number = 0;
        reading = readWhole(latin, &number);
        if (reading == Reading::Value && !std::isfinite(number))
            reading = Reading::OutOfRange;
        *value = number;
        break;
    }
    }
    return reading;
}

QString ExactSpinBox::format(const QVariant& value) const
{
    switch (m_kind) {
    case Kind::Int64:
        return QString::number(value.toLongLong());
    case Kind::UInt64:
        return QString::number(value.toULongLong());
    case Kind::Float:
        // The shortest text that reads back to the same float, so 0.1f gives "0.1" rather than a
        // long expansion.
        return writeShortest(value.toFloat());
    case Kind::Double:
        break;
    }
    return writeShortest(value.toDouble());
}

// Text that reads as a floating number out of range stays out of range
// however it goes on, so it is refused; a whole number past its range is
// kept for the owner to refuse with the range named. Text that does not
// read yet may still become a number.
QValidator::State ExactSpinBox::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos)
    if (input == format(m_value))
        return QValidator::Acceptable;
    QVariant value;
    switch (read(input, &value)) {
    case Reading::Value:
        return QValidator::Acceptable;
    case Reading::OutOfRange:
        return isInteger() ? QValidator::Intermediate : QValidator::Invalid;
    case Reading::Incomplete:
        break;
    }
    const bool floating = m_kind == Kind::Float || m_kind == Kind::Double;
    // For a double, "-" and "1e" are Intermediate, while "12a" is Invalid.
    return mayBecomeNumber(input, floating) ? QValidator::Intermediate : QValidator::Invalid;
}

void ExactSpinBox::onTextEdited(const QString& text)
{
    QVariant read;
    // Only text that reads fully and within range changes the value; anything else leaves the last
    // good value.
    if (parse(text, &read))
        m_value = read;
}

QVariant ExactSpinBox::stepped(const QVariant& value, int steps) const
{
    switch (m_kind) {
    case Kind::Int64:
        // Saturates at the type's limits first, then bounds the result to the set range.
        return QVariant(qBound(m_low, saturatedStep<qlonglong>(value.toLongLong(), steps), m_high));
    case Kind::UInt64:
        return QVariant(saturatedStep<qulonglong>(value.toULongLong(), steps));
    case Kind::Float:
        return QVariant(clampedStep<float>(value.toFloat(), steps));
    case Kind::Double:
        break;
    }
    return QVariant(clampedStep<double>(value.toDouble(), steps));
}

void ExactSpinBox::stepBy(int steps)
{
    setValue(stepped(m_value, steps));
    // Selected so that typing next replaces the stepped number.
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled ExactSpinBox::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    // An arrow is on unless MnemoCodec::sameValue reports its step's result the same as the
    // current value, as at a limit or where rounding swallows the step.
    if (!MnemoCodec::sameValue(stepped(m_value, 1), m_value))
        enabled |= StepUpEnabled;
    if (!MnemoCodec::sameValue(stepped(m_value, -1), m_value))
        enabled |= StepDownEnabled;
    return enabled;
}
