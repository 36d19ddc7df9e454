// The sequence check of a watcher stream: card event records count their CP
// modulo 256, watcher packets their 64-bit counter. A gap is reported on the
// debug output and changes nothing else: the record stays and its counter
// becomes the reference.
//
// The check starts disarmed, and is disarmed again after every silence: the
// first record after it is taken as the reference without a check.
#ifndef QUENDRIX_WATCHERSEQUENCE_H
#define QUENDRIX_WATCHERSEQUENCE_H

#include <QtGlobal>

class WatcherSequence
{
public:
    WatcherSequence() = default;
    WatcherSequence(quint64 last, bool armed) : m_last(last), m_armed(armed) {}

    // `label` names the received counter in the report (" / eventCp: ").
    void checkEventCounter(quint8 cp, const char* label);
    void checkPacketCounter(quint64 counter);
    void disarm() { m_armed = false; }

    quint64 last() const { return m_last; }
    bool armed() const { return m_armed; }
    // Gaps reported since construction.
    quint64 gaps() const { return m_gaps; }

private:
    quint64 m_last = 0;
    bool m_armed = false;
    quint64 m_gaps = 0;
};

#endif
