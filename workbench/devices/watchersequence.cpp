/*
 * Compares each received counter with the last one plus one, and counts and logs each mismatch.
 * Either way, the received counter becomes the new reference.
 */
#include "watchersequence.h"

#include "orvigillog.h"

void WatcherSequence::checkEventCounter(quint8 cp, const char* label)
{
    if (m_armed) {
        // After 255 the counter wraps to 0.
        const bool wrapped = m_last == 255;
        // With m_last at 255 the expected counter is 0. The 0 or 1 in the log tells which of the
        // two cases failed.
        const quint64 expected = wrapped ? 0 : m_last + 1;
        if (cp != expected) {
            ++m_gaps;
            qCDebug(lcOrvigil).noquote().nospace() << "[OVC] Counter error " << (wrapped ? 0 : 1)
                                                   << " ! cpFrame: " << m_last << label << unsigned(cp);
        }
    }
    m_armed = true;
    m_last = cp;
}

void WatcherSequence::checkPacketCounter(quint64 counter)
{
    if (m_armed && counter != m_last + 1) {
        ++m_gaps;
        qCDebug(lcOrvigil).noquote().nospace() << "[OVC] Counter error 1 ! cpFrame: " << m_last
                                               << " / ovpFrmCnt: " << counter;
    }
    m_armed = true;
    m_last = counter;
}
