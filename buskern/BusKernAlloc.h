// Zero-filled record arrays of the network core. They come from calloc
// because the session store frees every member with free().
#ifndef BUSKERN_ALLOC_H
#define BUSKERN_ALLOC_H

#include <stddef.h>
#include <stdlib.h>

namespace buskern {

// calloc of `count` records; 0 records gives null and counts as success.
template <class T>
bool allocRecords(T** out, size_t count)
{
    *out = nullptr;
    if (count == 0)
        return true;
    *out = static_cast<T*>(calloc(count, sizeof(T)));
    return *out != nullptr;
}

} // namespace buskern

#endif
