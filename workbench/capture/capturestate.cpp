/*
 * Out-of-line parts of the capture state: the identifier table spanning the whole identifier
 * space, its reset through the list of touched entries, transaction lookup and ordering, and the
 * hex text of last data.
 */
#include "capturestate.h"

#include <algorithm>

CaptureState::CaptureState()
    : identifiers(kIdentifierCount)
{
}

void CaptureState::clearIdentifiers()
{
    // Only the entries written since the last reset: a reset at every
    // capture start stays cheap whatever the table's size.
    for (quint16 id : touchedIdentifiers)
        identifiers[id] = IdentifierRecord();
    touchedIdentifiers.clear();
}

const TransactionRecord* CaptureState::findTransaction(quint16 id, quint8 control) const
{
    const auto it = transactions.find(keyOf(id, control));
    // Null for a pair never seen; unlike transaction(), this lookup never inserts a record.
    return it == transactions.end() ? nullptr : &it->second;
}

std::vector<quint32> CaptureState::sortedTransactionKeys() const
{
    std::vector<quint32> keys;
    keys.reserve(transactions.size());
    for (const auto& entry : transactions)
        keys.push_back(entry.first);
    // Keys are id << 8 | control, so numeric order sorts by identifier, then control byte.
    std::sort(keys.begin(), keys.end());
    return keys;
}

QString CaptureState::dataText(const quint8* data, size_t size)
{
    std::string text;
    appendDataText(text, data, size);
    return QString::fromLatin1(text.data(), int(text.size()));
}

void CaptureState::appendDataText(std::string& out, const quint8* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    const size_t start = out.size();
    // Three characters a byte, written in place: bytes 0x0A 0xFF give "0a ff ", trailing space
    // kept.
    out.resize(start + size * 3);
    char* p = &out[start];
    for (size_t i = 0; i < size; ++i) {
        *p++ = digits[data[i] >> 4];
        *p++ = digits[data[i] & 0x0F];
        *p++ = ' ';
    }
}
