// Error texts of the whole suite: every 32-bit QDX_ERROR_CODE maps to one line.
#ifndef QDX_ERRORS_H
#define QDX_ERRORS_H

#include <stdint.h>

#ifndef QDX_ERROR_CODE_DEFINED
#define QDX_ERROR_CODE_DEFINED
typedef uint32_t QDX_ERROR_CODE;
#endif

// libfaultmsg exports the function; libbuskern compiles the same source again
// with QDX_ERRORS_HIDDEN so that its copy (and its buffer) stays private.
#if defined(QDX_ERRORS_HIDDEN)
#define QDX_ERRORS_API __attribute__((visibility("hidden")))
#else
#define QDX_ERRORS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Returns the text of `code` in a per-thread buffer of 250 characters.
// The text stays valid until the next call from the same thread.
QDX_ERRORS_API const char* get_qdx_error(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
