#pragma once

#include <QStandardItem>

// The Value cell of a mnemonic row. It keeps its value itself because the
// base item drops a write that QVariant finds equal, and so would lose a
// change from -0 to 0 or between NaNs. Besides the value shown it keeps the
// value at full precision (MnemoCTModel::ExactValueRole): the decoded value
// at first, then every value written into the cell.
class MnemoValueItem : public QStandardItem
{
public:
    MnemoValueItem(const QString& text, const QVariant& exact);

    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;

private:
    QVariant m_value;
    QVariant m_exact;
};
