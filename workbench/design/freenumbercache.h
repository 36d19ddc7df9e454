#pragma once

#include <QBitArray>

// Which numbers of one kind (identifiers, segment numbers, station addresses,
// priority levels) are still free. Keys run from 0 to size - 1; any other key
// counts as not free.
class FreeNumberCache
{
public:
    explicit FreeNumberCache(int size) : m_used(size) {}

    int size() const { return m_used.size(); }
    void clear() { m_used.fill(false); }
    bool isFree(uint key) const { return key < uint(m_used.size()) && !m_used.testBit(int(key)); }
    void markUsed(uint key)
    {
        if (key < uint(m_used.size()))
            m_used.setBit(int(key));
    }
    void markFree(uint key)
    {
        if (key < uint(m_used.size()))
            m_used.clearBit(int(key));
    }
    // The lowest free key; *found is false (and the result 0) when none is.
    uint firstFree(bool* found) const
    {
        for (int key = 0; key < m_used.size(); ++key) {
            if (!m_used.testBit(key)) {
                if (found)
                    *found = true;
                return uint(key);
            }
        }
        if (found)
            *found = false;
        return 0;
    }

private:
    QBitArray m_used;
};
