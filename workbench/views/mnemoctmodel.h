#pragma once

#include "maindtmodel.h"
#include "mnemocodec.h"

#include <QStandardItemModel>
#include <QStringList>

class StatusBarHost;

// The mnemonics of the variable or message selected in the control tree, one
// row each, decoded from its current bytes; the Value of an output's mnemonic
// is edited in place. Its static extractors are the mnemonic codec that the
// capture decoder runs on the rows of the design.
class MnemoCTModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Column : int {
        NameColumn = 0,
        ValueColumn = 1,
        UnitColumn = 2,
        TypeColumn = 3,
        EndiannessColumn = 4,
        StartBitColumn = 5,
        StopBitColumn = 6,
        RenderingColumn = 7,
        PixmapColumn = 8,
        ColumnCount = 9
    };

    // The Value cell's value with every digit: the decoded typed value, or
    // the last value written into the cell. Its display text shows floating
    // values to 6 significant digits only, so editors start from this.
    static constexpr int ExactValueRole = Qt::UserRole + 16;

    // Refused edits are reported to `host`'s status bar (none when null).
    explicit MnemoCTModel(QObject* parent = nullptr, StatusBarHost* host = nullptr);

    // The value of the mnemonic whose design row holds `mnemo` (any column),
    // cut out of `bytes`. *ok (may be null) tells whether the mnemonic's bits
    // were there; a row that is not a Mnemonic gives an empty text and an
    // invalid variant.
    static QString extractToStr(const QModelIndex& mnemo, const QByteArray& bytes, bool* ok = nullptr);
    static QVariant extractToVariant(const QModelIndex& mnemo, const QByteArray& bytes, bool* ok = nullptr);
    // The field a design Mnemonic row describes; *isMnemonic (may be null)
    // is false for other rows, whose field has the Unknown type.
    static MnemoField fieldOfDesignRow(const QModelIndex& mnemo, bool* isMnemonic);

    // Appends the row of one mnemonic, decoded from its owner's bytes. Its
    // Value is editable only for the mnemonics of an Output Variable or an
    // Output Message, and a mnemonic whose bits are missing is disabled.
    void appendMnemo(const QModelIndex& mnemo, const QByteArray& bytes, MainDTModel::ClassT owner);

    // What the cell holds: for a number in the Value cell its exact value,
    // otherwise the display value.
    static QVariant cellValue(const QModelIndex& index);
    // Whether writing `value` would change nothing. Numbers compare at full
    // precision (a floating value that differs from the cell only beyond the
    // 6 digits its text shows is a change); texts compare as QVariant does.
    static bool holdsValue(const QModelIndex& index, const QVariant& value);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Refuses (returns false) a value equal to the cell's, and refuses a
    // Hexa value that is not hexadecimal digits by keeping the cell as it is.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool isHexaDigits(const QVariant& value) const;

    QStringList m_columnNames;
    StatusBarHost* m_host;
};
