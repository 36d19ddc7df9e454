// Pieces shared by the two station file readers.
#ifndef BUSKERN_PARSECONFFILECOMMON_H
#define BUSKERN_PARSECONFFILECOMMON_H

#include <stddef.h>
#include <stdlib.h>

#include <memory>
#include <new>

#include "BusKernAlloc.h"
#include "BusKernMemMng.h"
#include "BusKernTypes.h"

namespace buskern {

struct UserConfDeleter {
    void operator()(FIP_USERCONF* conf) const { freeFipUserConf(conf); }
};
// A configuration under construction: freed whole unless released.
using UserConfPtr = std::unique_ptr<FIP_USERCONF, UserConfDeleter>;

// A zero-filled head with its station and arbiter records (always present);
// null when memory runs out.
UserConfPtr newUserConf();

// Copies `len` bytes of `src` into a text field of `size` bytes, cut so that
// the terminating NUL always fits and no UTF-8 character is split.
void copyText(char* dst, size_t size, const char* src, size_t len);

// Orders the variables by identifier; equal identifiers keep their order.
void sortVariablesByIdentifier(FIP_USERCONF* conf);

// Reports a reader's failure through its optional out-parameter.
inline FIP_USERCONF* fail(QDX_ERROR_CODE* error, QDX_ERROR_CODE code)
{
    if (error != nullptr)
        *error = code;
    return nullptr;
}

inline FIP_USERCONF* succeed(QDX_ERROR_CODE* error, UserConfPtr conf)
{
    if (error != nullptr)
        *error = 0;
    return conf.release();
}

// Runs a reader; memory exhaustion inside the standard library (text and
// record buffers) becomes the reader's allocation failure instead of an
// exception crossing the C interface. `conf` under construction is freed by
// its owner during the unwinding.
template <class Read>
FIP_USERCONF* guardedRead(QDX_ERROR_CODE* error, Read read)
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        return fail(error, BK_ERR_NO_MEM_USERCONF);
    }
}

} // namespace buskern

#endif
