// Writes whose outcome is unknown, and the variables they leave in doubt.
#include "BusKernWriteOutcome.h"

#include "BusKern.h"
#include "BusKernMemMng.h"
#include "FipContext.h"

namespace buskern {

namespace {

constexpr QDX_ERROR_CODE kFirstNoReply = 0x30100002u;  // "No reply received to 'read memory' request."
constexpr QDX_ERROR_CODE kLastNoReply = 0x3010000Cu;   // "No reply received to 'get mode' request."
constexpr QDX_ERROR_CODE kReplyTimeout = 0x3010000Eu;  // "Timeout for reply has expired."
constexpr QDX_ERROR_CODE kTcpWrite = 0x30104000u;      // "Writing error on the socket."

// The flag of a variable, or null.
uint8_t* flagOf(buskern_device_handle session, uint16_t identifier)
{
    FIPCONTEXT* ctx = getFipContext(session);
    const FIP_VAR_CTX* v = buskern_get_var_ctx_ptr_by_id(session, identifier);
    if (ctx == nullptr || v == nullptr || ctx->variables_in_doubt == nullptr || v < ctx->variables ||
        v >= ctx->variables + ctx->nb_variables)
        return nullptr;
    return &ctx->variables_in_doubt[v - ctx->variables];
}

} // namespace

bool outcomeUnknown(QDX_ERROR_CODE code)
{
    return (code >= kFirstNoReply && code <= kLastNoReply) || code == kReplyTimeout || code == kTcpWrite;
}

void setVariableInDoubt(buskern_device_handle session, uint16_t identifier, bool doubt)
{
    if (uint8_t* flag = flagOf(session, identifier))
        __atomic_store_n(flag, uint8_t(doubt ? 1 : 0), __ATOMIC_RELEASE);
}

bool variableInDoubt(buskern_device_handle session, uint16_t identifier)
{
    const uint8_t* flag = flagOf(session, identifier);
    return flag != nullptr && __atomic_load_n(flag, __ATOMIC_ACQUIRE) != 0;
}

} // namespace buskern
