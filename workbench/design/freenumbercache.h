#pragma once

#include <algorithm>

#include <QBitArray>
#include <QVector>

// Which numbers of one kind (identifiers, segment numbers, station addresses,
// priority levels) are still free. Keys run from 0 to size - 1; any other key
// counts as not free. A key is taken while an item of the design holds it
// (counted, since a loaded design may hold a number twice) or while it is
// reserved: a drop reserves each number it hands out before its item is in
// the design, and the reservations go when the tree next changes. Keys below
// the first offered one are counted like any other but never handed out (an
// identifier the bus controller keeps for itself).
class FreeNumberCache
{
public:
    explicit FreeNumberCache(int size, int firstOffered = 0)
        : m_holders(size, 0), m_reserved(size), m_firstOffered(firstOffered)
    {
    }

    int size() const { return m_holders.size(); }
    // Run at every design close and project load, on the identifiers' 65535
    // keys among others: one fill of the block, not a store per element. The
    // bits are cleared in place (fill(false) alone builds a new array).
    void clear()
    {
        std::fill(m_holders.begin(), m_holders.end(), 0);
        clearReservations();
    }
    void clearReservations() { m_reserved.fill(false, 0, m_reserved.size()); }
    bool isFree(uint key) const
    {
        return key < uint(size()) && m_holders.at(int(key)) == 0 && !m_reserved.testBit(int(key));
    }
    // An item of the design takes the key, or gives it up.
    void hold(uint key)
    {
        if (key < uint(size()))
            ++m_holders[int(key)];
    }
    void release(uint key)
    {
        if (key < uint(size()) && m_holders.at(int(key)) > 0)
            --m_holders[int(key)];
    }
    // Reserves the key until the tree changes.
    void markUsed(uint key)
    {
        if (key < uint(size()))
            m_reserved.setBit(int(key));
    }
    // The lowest free key from the first offered one; *found is false (and
    // the result 0) when none is.
    uint firstFree(bool* found) const
    {
        for (int key = m_firstOffered; key < size(); ++key) {
            if (m_holders.at(key) == 0 && !m_reserved.testBit(key)) {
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
    QVector<int> m_holders;
    QBitArray m_reserved;
    int m_firstOffered;
};
