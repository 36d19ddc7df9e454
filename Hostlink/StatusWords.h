// The status words a card answers with, and the codes the client returns for
// them. SW 0x3003 (bad DST) comes last in the code range although it sits
// between CTL and P1.
#ifndef HOSTLINK_STATUSWORDS_H
#define HOSTLINK_STATUSWORDS_H

#include <stdint.h>

namespace StatusWords {

struct Entry {
    uint16_t sw;
    uint32_t code;
};

static const Entry kTable[] = {
    {0xA000, 0},          {0xB000, 0x70000001}, {0xB001, 0x70000002}, {0x2000, 0x70000003},
    {0x2001, 0x70000004}, {0x2002, 0x70000005}, {0x2003, 0x70000006}, {0x3000, 0x70000007},
    {0x3001, 0x70000008}, {0x3002, 0x70000009}, {0x3003, 0x70000012}, {0x3004, 0x7000000A},
    {0x3005, 0x7000000B}, {0x3006, 0x7000000C}, {0x3007, 0x7000000D}, {0x3008, 0x7000000E},
    {0x3101, 0x7000000F}, {0x4000, 0x70000010}, {0x4001, 0x70000011},
};

static inline bool is_known(uint16_t sw)
{
    for (const Entry& e : kTable) {
        if (e.sw == sw)
            return true;
    }
    return false;
}

} // namespace StatusWords

#endif
