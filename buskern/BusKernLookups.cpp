// Configuration lookups: a variable, message connection or tag of the loaded
// station by its key, as a copy, as a pointer to the library's record or as
// its run-time context; and the identifier <-> access key translations.
// Every search is linear in record order and the first match wins.
#include <string.h>

#include "BusKern.h"
#include "BusKernSession.h"
#include "FipCodeAccess.h"
#include "FipCodeErrors.h"

namespace {

// Every copying lookup answers this when its key matches no record; the pointer lookups answer
// null instead.
constexpr QDX_ERROR_CODE kNotFound = 0x30008009u;  // "Configuration not found."

// Names compare over at most FIP_TEXT_SIZE bytes, so a name that fills its whole field with no
// terminator still matches; a null key matches no record.
bool sameName(const char* record, const char* key)
{
    return key != nullptr && strncmp(record, key, FIP_TEXT_SIZE) == 0;
}

// First record of `array[0..count)` that `match` accepts.
template <class Record, class Match>
Record* firstRecord(Record* array, uint16_t count, Match match)
{
    // A configuration with no array loaded answers null, as does one whose count is 0 or whose
    // records all fail the match.
    if (array == nullptr)
        return nullptr;
    // The search is linear in record order: when two records share a key, the one at the lower
    // index is always returned.
    for (uint16_t i = 0; i < count; ++i)
        if (match(array[i]))
            return &array[i];
    return nullptr;
}

// The record of a context. The contexts are packed: the field is read where
// the compiler knows it (a member pointer would lose that).
FIP_USERVAR* recordOf(const FIP_VAR_CTX& c)
{
    return c.var;
}
FIP_USERMSG* recordOf(const FIP_MSG_CTX& c)
{
    return c.msg;
}
FIP_USERTAG* recordOf(const FIP_TAG_CTX& c)
{
    return c.tag;
}

// First context whose record `match` accepts; contexts without a record are skipped.
template <class Ctx, class Match>
Ctx* firstContext(Ctx* array, uint16_t count, Match match)
{
    // The record pointer is read through the recordOf overload that Ctx selects, before match sees
    // it; a null record fails the context without calling match.
    return firstRecord(array, count, [&](const Ctx& c) {
        const auto* record = recordOf(c);
        return record != nullptr && match(*record);
    });
}

// The copying lookups all use this, each passing its pointer lookup's result, so the copy is the
// same first match that the pointer lookup returns.
template <class Record>
QDX_ERROR_CODE copyOut(const Record* found, Record* out)
{
    // A missing record is checked before the output pointer: a missing record with a null `out`
    // answers kNotFound, not BK_ERR_NULL_POINTER.
    if (found == nullptr)
        return kNotFound;
    if (out == nullptr)
        return BK_ERR_NULL_POINTER;
    // This is a flat copy of the record, so any pointer members still point into the library's
    // data.
    memcpy(out, found, sizeof(Record));
    return 0;
}

// Each matcher captures its key by value; varByName keeps only the name pointer, which must stay
// valid while the search runs.
auto varById(uint16_t id)
{
    return [id](const FIP_USERVAR& v) { return v.identifier == id; };
}
auto varByName(const char* name)
{
    return [name](const FIP_USERVAR& v) { return sameName(v.name, name); };
}
// Tags match on tag_id (or tag_name), not on the record's identifier field.
auto tagById(uint16_t id)
{
    return [id](const FIP_USERTAG& t) { return t.tag_id == id; };
}
auto tagByName(const char* name)
{
    return [name](const FIP_USERTAG& t) { return sameName(t.tag_name, name); };
}
// A connection matches only when all four header fields agree; no field acts as a wildcard.
auto msgByHeader(uint16_t did, uint8_t dseg, uint16_t sid, uint8_t sseg)
{
    return [=](const FIP_USERMSG& m) {
        return m.destination_identifier == did && m.destination_segment == dseg && m.source_identifier == sid &&
               m.source_segment == sseg;
    };
}

// The configuration searches walk the records of the loaded user configuration; a session without
// one answers null.
template <class Match>
FIP_USERVAR* userVar(buskern_device_handle h, Match match)
{
    const FIP_USERCONF* c = getFipUserConf(h);
    return c != nullptr ? firstRecord(c->variables, c->nb_variables, match) : nullptr;
}
template <class Match>
FIP_USERMSG* userMsg(buskern_device_handle h, Match match)
{
    const FIP_USERCONF* c = getFipUserConf(h);
    return c != nullptr ? firstRecord(c->messages, c->nb_messages, match) : nullptr;
}
template <class Match>
FIP_USERTAG* userTag(buskern_device_handle h, Match match)
{
    const FIP_USERCONF* c = getFipUserConf(h);
    return c != nullptr ? firstRecord(c->tags, c->nb_tags, match) : nullptr;
}
// The context searches walk FIPCONTEXT's run-time contexts and match on each context's record, so
// a key finds a configuration record and its context by two separate walks.
template <class Match>
FIP_VAR_CTX* varCtx(buskern_device_handle h, Match match)
{
    const FIPCONTEXT* c = getFipContext(h);
    return c != nullptr ? firstContext(c->variables, c->nb_variables, match) : nullptr;
}
template <class Match>
FIP_MSG_CTX* msgCtx(buskern_device_handle h, Match match)
{
    const FIPCONTEXT* c = getFipContext(h);
    return c != nullptr ? firstContext(c->messages, c->nb_messages, match) : nullptr;
}
template <class Match>
FIP_TAG_CTX* tagCtx(buskern_device_handle h, Match match)
{
    const FIPCONTEXT* c = getFipContext(h);
    return c != nullptr ? firstContext(c->tags, c->nb_tags, match) : nullptr;
}

} // namespace

extern "C" {

// Without a loaded configuration this answers BK_ERR_NO_MEM_USERCONF rather than kNotFound; only
// the header is copied, so its array pointers still refer to the session's records.
QDX_ERROR_CODE buskern_get_config(buskern_device_handle handle, FIP_USERCONF* head)
{
    const FIP_USERCONF* conf = getFipUserConf(handle);
    if (conf == nullptr)
        return BK_ERR_NO_MEM_USERCONF;
    return copyOut(conf, head);
}

// --- Variables --------------------------------------------------------------

FIP_USERVAR* buskern_get_var_config_ptr_by_id(buskern_device_handle handle, uint16_t identifier)
{
    return userVar(handle, varById(identifier));
}

// Copies the first variable whose identifier matches; when a match exists but `out` is null, it
// answers BK_ERR_NULL_POINTER.
QDX_ERROR_CODE buskern_get_var_config_by_id(buskern_device_handle handle, uint16_t identifier, FIP_USERVAR* out)
{
    return copyOut(buskern_get_var_config_ptr_by_id(handle, identifier), out);
}

FIP_VAR_CTX* buskern_get_var_ctx_ptr_by_id(buskern_device_handle handle, uint16_t identifier)
{
    return varCtx(handle, varById(identifier));
}

FIP_USERVAR* buskern_get_var_config_ptr_by_name(buskern_device_handle handle, const char* name)
{
    return userVar(handle, varByName(name));
}

QDX_ERROR_CODE buskern_get_var_config_by_name(buskern_device_handle handle, const char* name, FIP_USERVAR* out)
{
    return copyOut(buskern_get_var_config_ptr_by_name(handle, name), out);
}

FIP_VAR_CTX* buskern_get_var_ctx_ptr_by_name(buskern_device_handle handle, const char* name)
{
    return varCtx(handle, varByName(name));
}

// --- Message connections ----------------------------------------------------

FIP_USERMSG* buskern_get_msg_config_ptr_by_header(buskern_device_handle handle, uint16_t destination_identifier,
                                                  uint8_t destination_segment, uint16_t source_identifier,
                                                  uint8_t source_segment)
{
    // Example: a query for source segment 0 skips a record whose other three fields agree but
    // whose source segment is 1, and goes on to the next record.
    return userMsg(handle,
                   msgByHeader(destination_identifier, destination_segment, source_identifier, source_segment));
}

QDX_ERROR_CODE buskern_get_msg_config_by_header(buskern_device_handle handle, uint16_t destination_identifier,
                                                uint8_t destination_segment, uint16_t source_identifier,
                                                uint8_t source_segment, FIP_USERMSG* out)
{
    return copyOut(buskern_get_msg_config_ptr_by_header(handle, destination_identifier, destination_segment,
                                                        source_identifier, source_segment),
                   out);
}

FIP_MSG_CTX* buskern_get_msg_ctx_ptr_by_header(buskern_device_handle handle, uint16_t destination_identifier,
                                               uint8_t destination_segment, uint16_t source_identifier,
                                               uint8_t source_segment)
{
    return msgCtx(handle, msgByHeader(destination_identifier, destination_segment, source_identifier, source_segment));
}

// --- Tags -------------------------------------------------------------------

FIP_USERTAG* buskern_get_tag_config_ptr_by_id(buskern_device_handle handle, uint16_t tag_identifier)
{
    return userTag(handle, tagById(tag_identifier));
}

QDX_ERROR_CODE buskern_get_tag_config_by_id(buskern_device_handle handle, uint16_t tag_identifier, FIP_USERTAG* out)
{
    return copyOut(buskern_get_tag_config_ptr_by_id(handle, tag_identifier), out);
}

FIP_TAG_CTX* buskern_get_tag_ctx_ptr_by_id(buskern_device_handle handle, uint16_t tag_identifier)
{
    return tagCtx(handle, tagById(tag_identifier));
}

FIP_USERTAG* buskern_get_tag_config_ptr_by_name(buskern_device_handle handle, const char* name)
{
    return userTag(handle, tagByName(name));
}

QDX_ERROR_CODE buskern_get_tag_config_by_name(buskern_device_handle handle, const char* name, FIP_USERTAG* out)
{
    return copyOut(buskern_get_tag_config_ptr_by_name(handle, name), out);
}

FIP_TAG_CTX* buskern_get_tag_ctx_ptr_by_name(buskern_device_handle handle, const char* name)
{
    return tagCtx(handle, tagByName(name));
}

// --- Access keys ------------------------------------------------------------

QDX_ERROR_CODE buskern_get_var_key_by_id(buskern_device_handle handle, uint16_t identifier, uint8_t direction,
                                         uint16_t* access_key)
{
    // A null output is refused here, before the code layer is asked for the key.
    if (access_key == nullptr)
        return BK_ERR_NULL_POINTER;
    return GET_ACCESSKEY(handle, identifier, direction, access_key);
}

QDX_ERROR_CODE buskern_get_var_id_by_key(buskern_device_handle handle, uint16_t access_key, uint16_t* identifier,
                                         uint8_t* direction)
{
    // Both outputs must be given; if either is null, the code layer is not called.
    if (identifier == nullptr || direction == nullptr)
        return BK_ERR_NULL_POINTER;
    return GET_ID(handle, access_key, identifier, direction);
}

} // extern "C"
