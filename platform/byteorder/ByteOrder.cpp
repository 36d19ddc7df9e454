#include "ByteOrder.h"


#include <algorithm>

namespace {

// Words are swapped byte by byte: callers pass words inside packed records,
// which need not be 2-byte aligned.
inline void swap_word_at(unsigned char* p)
{
    std::swap(p[0], p[1]);
}

} // namespace

extern "C" void LsbMsbToMsbLsb(uint16_t count, uint16_t* words)
{
    if (words == nullptr)
        return;
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    for (uint16_t i = 0; i < count; ++i)
        swap_word_at(bytes + 2u * i);
}

extern "C" void Swap16(uint16_t* word)
{
    if (word != nullptr)
        swap_word_at(reinterpret_cast<unsigned char*>(word));
}

extern "C" void SwapBytes(void* data, int32_t count)
{
    if (data == nullptr || count <= 1)
        return;
    auto* bytes = static_cast<unsigned char*>(data);
    std::reverse(bytes, bytes + count);
}
