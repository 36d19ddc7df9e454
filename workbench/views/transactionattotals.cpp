// The five transaction totals of the analysis overview.
#include "transactionatmodel.h"

#include "treeitem.h"

namespace {

constexpr unsigned char kIdDat = 0x03;
constexpr unsigned char kIdMsg = 0x05;

void store(quint64* target, quint64 value)
{
    if (target)
        *target = value;
}

}  // namespace

// Visits the row and its descendants. Only rows with a request count count,
// which leaves out category and reply rows and identifiers never requested.
// Every identifier frame of a row goes to one total: its replies to the
// answered ones, its frames without reply to the lost replies (the
// identifier answered at other times) or to the never answered. Counts are
// read in 64 bits, as they are kept.
void TransactionATModel::addTotals(TreeItem* item, bool messages)
{
    bool requested = false;
    item->data(RequestColumn).toULongLong(&requested);
    bool answered = false;
    const quint64 replies = item->data(ReplyColumn).toULongLong(&answered);
    const quint64 unanswered = item->data(NoReplyColumn).toULongLong();
    const quint16 identifier = item->data(TransactionColumn).toString().toUShort(nullptr, 16);
    const bool padding = m_padding != 0 && identifier == m_padding;
    if (requested && !padding) {
        if (answered)
            (messages ? m_messagesAnswered : m_variablesAnswered) += replies;
        if (messages)
            m_messagesUnanswered += unanswered;
        else if (answered)
            m_variablesLostReply += unanswered;
        else
            m_variablesNeverAnswered += unanswered;
    }
    for (int r = 0; r < item->childCount(); ++r)
        addTotals(item->child(r), messages);
}

bool TransactionATModel::getTransactionCounters(quint64* variablesAnswered, quint64* variablesLostReply,
                                                quint64* variablesNeverAnswered, quint64* messagesAnswered,
                                                quint64* messagesUnanswered)
{
    m_variablesAnswered = m_variablesLostReply = m_variablesNeverAnswered = 0;
    m_messagesAnswered = m_messagesUnanswered = 0;
    if (rootItem()->childCount() == 0)
        return false;
    for (int r = 0; r < rootItem()->childCount(); ++r) {
        TreeItem* top = rootItem()->child(r);
        const QString title = top->data(TransactionColumn).toString();
        if (title == m_categoryTitles.value(kIdDat))
            addTotals(top, false);
        else if (title == m_categoryTitles.value(kIdMsg))
            addTotals(top, true);
    }
    store(variablesAnswered, m_variablesAnswered);
    store(variablesLostReply, m_variablesLostReply);
    store(variablesNeverAnswered, m_variablesNeverAnswered);
    store(messagesAnswered, m_messagesAnswered);
    store(messagesUnanswered, m_messagesUnanswered);
    return true;
}
