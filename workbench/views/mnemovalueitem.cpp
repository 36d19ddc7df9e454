#include "mnemovalueitem.h"

#include "mnemocodec.h"
#include "mnemoctmodel.h"

MnemoValueItem::MnemoValueItem(const QString& text, const QVariant& exact) : m_value(text), m_exact(exact)
{
}

QVariant MnemoValueItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_value;
    case MnemoCTModel::ExactValueRole:
        return m_exact;
    default:
        return QStandardItem::data(role);
    }
}

void MnemoValueItem::setData(const QVariant& value, int role)
{
    if (role == MnemoCTModel::ExactValueRole)
        return;
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        QStandardItem::setData(value, role);
        return;
    }
    // Rewriting the same value changes nothing and tells nobody, as with
    // the base item; this is also how a refused entry leaves the cell.
    if (value.userType() == m_value.userType() && MnemoCodec::sameValue(value, m_value))
        return;
    m_value = value;
    m_exact = value;
    emitDataChanged();
}
