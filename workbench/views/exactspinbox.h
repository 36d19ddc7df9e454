#pragma once

#include <QAbstractSpinBox>
#include <QVariant>

// A spin box for the values that a double spin box cannot hold exactly:
// 64-bit integers and single- or double-precision numbers to the last digit.
// The text is the shortest one that reads back as the same value, with a
// full stop as decimal point whatever the locale.
//
// A value set from outside is kept as it is, even one outside the range (a
// NaN or an infinity read from a frame): until the text is edited, value()
// gives it back unchanged. Typed text is taken only when it reads as a value
// within the range; otherwise value() stays at the last value taken. A whole
// number typed past the range of an integer kind stays in the box as typed,
// never cut to fewer digits: its owner refuses it by name (isPastRange).
class ExactSpinBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    enum class Kind { Int64, UInt64, Float, Double };

    explicit ExactSpinBox(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    // qlonglong, qulonglong, float or double by the kind.
    QVariant value() const;
    // Converts the value to the kind (text is read exactly) and shows it.
    void setValue(const QVariant& value);
    QVariant minimum() const;
    QVariant maximum() const;
    // Int64 kind only: a narrower range, for the 8- to 32-bit integers.
    void setIntegerRange(qlonglong minimum, qlonglong maximum);
    // Whether the text reads as a whole number outside an integer kind's range.
    bool isPastRange() const;

    QValidator::State validate(QString& input, int& pos) const override;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    enum class Reading { Value, OutOfRange, Incomplete };

    template <typename T>
    static Reading readWhole(const QByteArray& text, T* value);
    // How the text reads, with the value read.
    Reading read(const QString& text, QVariant* value) const;
    bool parse(const QString& text, QVariant* value) const;
    QString format(const QVariant& value) const;
    QVariant converted(const QVariant& value) const;
    QVariant stepped(const QVariant& value, int steps) const;
    void onTextEdited(const QString& text);

    bool isInteger() const { return m_kind == Kind::Int64 || m_kind == Kind::UInt64; }

    Kind m_kind;
    QVariant m_value;
    qlonglong m_low;
    qlonglong m_high;
};
