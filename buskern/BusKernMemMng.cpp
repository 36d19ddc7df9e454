// Session store: members, field accessors and record accessors by number.
// The debug dumps live in BusKernMemMngDump.cpp.
#include "BusKernMemMng.h"

#include <stdlib.h>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <unordered_map>

#include "BusKernSession.h"
#include "FipContext.h"

namespace {

// Reads a field widened to int32_t, or answers `missing` when the record is absent; signed fields
// keep their sign, so an int8_t of -1 reads as -1, while unsigned 16-bit fields read as 0 to
// 65535.
template <class Record, class Read>
int32_t read_or(const Record* record, int32_t missing, Read read)
{
    return record != nullptr ? static_cast<int32_t>(read(*record)) : missing;
}

// Runs the write only on a record that exists; an absent record answers BK_ERR_NO_SESSION_DATA and
// changes nothing.
template <class Record, class Write>
QDX_ERROR_CODE write_if(Record* record, Write write)
{
    if (record == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    write(*record);
    return 0;
}

// Each member finder here answers null for a null session, so chains such as station(s) stop at
// the first missing link.
FIP_USERCONF* userConf(buskern_device_handle s)
{
    return s != nullptr ? s->user_conf : nullptr;
}

// Null when the session, its user configuration or the station record is absent.
FIP_USERSTATION* station(buskern_device_handle s)
{
    FIP_USERCONF* conf = userConf(s);
    return conf != nullptr ? conf->this_station : nullptr;
}

FIP_USERARBITER* arbiter(buskern_device_handle s)
{
    FIP_USERCONF* conf = userConf(s);
    return conf != nullptr ? conf->arbiter : nullptr;
}

FIPCODE_CONF* codeConf(buskern_device_handle s)
{
    return s != nullptr ? s->code_conf : nullptr;
}

FIPCONTEXT* context(buskern_device_handle s)
{
    return s != nullptr ? s->context : nullptr;
}

// A record number at or past the count is a missing record.
template <class Record>
Record* nth(Record* array, uint16_t count, uint16_t n)
{
    // This is the bounds check on the record number: with three variables, any n of 3 or more
    // gives null, and so does every n when the array is null.
    return array != nullptr && n < count ? &array[n] : nullptr;
}

// Record n of the loaded configuration's variables, or null when n is past the count or no
// configuration is loaded.
FIP_USERVAR* uvar(buskern_device_handle s, uint16_t n)
{
    FIP_USERCONF* c = userConf(s);
    return c != nullptr ? nth(c->variables, c->nb_variables, n) : nullptr;
}

FIP_USERMSG* umsg(buskern_device_handle s, uint16_t n)
{
    FIP_USERCONF* c = userConf(s);
    return c != nullptr ? nth(c->messages, c->nb_messages, n) : nullptr;
}

FIP_USERTAG* utag(buskern_device_handle s, uint16_t n)
{
    FIP_USERCONF* c = userConf(s);
    return c != nullptr ? nth(c->tags, c->nb_tags, n) : nullptr;
}

// calloc zeroes the record, so every pointer member starts null and every count starts at 0; a
// failed allocation answers null.
template <class T>
T* allocZeroed()
{
    return static_cast<T*>(calloc(1, sizeof(T)));
}

// The sessions created and not yet cleared, each with the number of ends
// (network stops, board closes) running on it. The lock is held for a look
// or a mark only: never across board I/O, a thread join or a wait.
struct SessionTable {
    // Guards `ends`; each access below takes it with a lock_guard for one lookup or update only.
    std::mutex mutex;
    // The key is the session handle and the value is how many ends are running on it; a session
    // absent from the map has been cleared or was never created here.
    std::unordered_map<buskern_device_handle, int> ends;
};

SessionTable& sessionTable()
{
    // The table is allocated once and never destroyed, so it stays usable for calls made while
    // static objects are torn down at exit; as a function-local static, its creation is
    // thread-safe.
    static SessionTable* table = new SessionTable;
    return *table;
}

void remember(buskern_device_handle session)
{
    SessionTable& t = sessionTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A new session starts with no ends running; operator[] inserts it with a count of 0.
    t.ends[session] = 0;
}

void forget(buskern_device_handle session)
{
    SessionTable& t = sessionTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // After this, whileSessionLives refuses the session, which is why clearBusKernSession forgets
    // the session before it frees anything.
    t.ends.erase(session);
}

} // namespace

namespace buskern {

// Adds `change` to the session's count of running ends; a session not in the table is ignored, so
// a late mark on a cleared session does nothing.
void markSessionEnd(buskern_device_handle session, int change)
{
    SessionTable& t = sessionTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ends.find(session);
    if (it != t.ends.end())
        it->second += change;
}

// Runs `take` under the table lock only when the session is known and has no end running, and
// returns whether it ran; `take` must not call back into the table, because std::mutex is not
// recursive.
bool whileSessionLives(buskern_device_handle session, const std::function<void()>& take)
{
    SessionTable& t = sessionTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ends.find(session);
    if (session == nullptr || it == t.ends.end() || it->second != 0)
        return false;
    take();
    return true;
}

} // namespace buskern

extern "C" {

// --- Session and members ----------------------------------------------------

buskern_device_handle createBusKernSession(void)
{
    // The session is registered only when the allocation succeeded; a null answer registers
    // nothing.
    buskern_device_handle session = allocZeroed<BUSKERN_SESSION>();
    if (session != nullptr)
        remember(session);
    return session;
}

void clearBusKernSession(buskern_device_handle session)
{
    if (session == nullptr)
        return;
    // The session leaves the table first, so no whileSessionLives call can run its callback on a
    // session whose members are being freed.
    forget(session);
    clearFipDeviceConf(session);
    clearFipUserConf(session);
    clearFipCodeConf(session);
    clearFipContext(session);
    free(session);
}

FIP_DEVICECONF* getFipDeviceConf(buskern_device_handle session)
{
    if (session == nullptr)
        return nullptr;
    // The device configuration is created zeroed on first request; if calloc fails, the member
    // stays null and the next call tries again.
    if (session->device_conf == nullptr)
        session->device_conf = allocZeroed<FIP_DEVICECONF>();
    return session->device_conf;
}

FIP_USERCONF* getFipUserConf(buskern_device_handle session)
{
    // Unlike the device and code configurations, the user configuration is never created here: it
    // stays null until setFipUserConf installs one.
    return userConf(session);
}

FIPCODE_CONF* getFipCodeConf(buskern_device_handle session)
{
    if (session == nullptr)
        return nullptr;
    // The code configuration is created on first request, like the device configuration.
    if (session->code_conf == nullptr)
        session->code_conf = allocZeroed<FIPCODE_CONF>();
    return session->code_conf;
}

FIPCONTEXT* getFipContext(buskern_device_handle session)
{
    // The context is never created here: it stays null until setFipContext installs one.
    return context(session);
}

QDX_ERROR_CODE setFipDeviceConf(buskern_device_handle session, FIP_DEVICECONF* conf)
{
    // The setters install the pointer as given and free nothing; the clear functions release
    // members.
    return write_if(session, [conf](BUSKERN_SESSION& s) { s.device_conf = conf; });
}

QDX_ERROR_CODE setFipUserConf(buskern_device_handle session, FIP_USERCONF* conf)
{
    return write_if(session, [conf](BUSKERN_SESSION& s) { s.user_conf = conf; });
}

QDX_ERROR_CODE setFipCodeConf(buskern_device_handle session, FIPCODE_CONF* conf)
{
    return write_if(session, [conf](BUSKERN_SESSION& s) { s.code_conf = conf; });
}

QDX_ERROR_CODE setFipContext(buskern_device_handle session, FIPCONTEXT* ctx)
{
    return write_if(session, [ctx](BUSKERN_SESSION& s) { s.context = ctx; });
}

QDX_ERROR_CODE clearFipDeviceConf(buskern_device_handle session)
{
    if (session == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    // free(nullptr) does nothing, so clearing a session with no device configuration still answers
    // 0.
    free(session->device_conf);
    session->device_conf = nullptr;
    return 0;
}

void freeFipUserConf(FIP_USERCONF* conf)
{
    if (conf == nullptr)
        return;
    // Nested arrays are freed before the record that holds their pointers: both instruction arrays
    // are reached through conf->arbiter, so the arbiter is freed last of the three.
    free(conf->this_station);
    if (conf->arbiter != nullptr) {
        free(conf->arbiter->ba_1_instructions);
        free(conf->arbiter->ba_2_instructions);
        free(conf->arbiter);
    }
    free(conf->variables);
    free(conf->messages);
    free(conf->tags);
    free(conf);
}

QDX_ERROR_CODE clearFipUserConf(buskern_device_handle session)
{
    if (session == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    // The member is nulled after the free, so a second clear frees nothing and answers 0.
    freeFipUserConf(session->user_conf);
    session->user_conf = nullptr;
    return 0;
}

QDX_ERROR_CODE clearFipCodeConf(buskern_device_handle session)
{
    if (session == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    FIPCODE_CONF* code = session->code_conf;
    // With no code configuration there is nothing to release, and the call still succeeds.
    if (code == nullptr)
        return 0;
    // The array holds the addresses of the table members, so one loop can free each table and null
    // its member; a table is freed here only if it is listed.
    uint16_t** tables[] = {&code->network_conf,          &code->frame_descritor_table,
                           &code->variable_descriptor_table, &code->messaging_segment_table,
                           &code->messaging_fifo_reception, &code->messaging_fifo_emission,
                           &code->ba_testp_antidup,      &code->fifo_ba};
    for (uint16_t** table : tables) {
        free(*table);
        *table = nullptr;
    }
    // Only the four slots named here are freed from the program array; the array itself is freed
    // after them.
    if (code->ba_application_prog != nullptr) {
        for (int slot : {BA_PROG_1, BA_PROG_2, BA_ANTIDUP_1, BA_ANTIDUP_2})
            free(code->ba_application_prog[slot]);
        free(code->ba_application_prog);
        code->ba_application_prog = nullptr;
    }
    free(code);
    session->code_conf = nullptr;
    return 0;
}

uint8_t getAccessMode(buskern_device_handle session)
{
    // Without a session, the answer is 0.
    return session != nullptr ? session->access_mode : 0;
}

QDX_ERROR_CODE setAccessMode(buskern_device_handle session, uint8_t mode)
{
    return write_if(session, [mode](BUSKERN_SESSION& s) { s.access_mode = mode; });
}

// --- Field accessors ----------------------------------------------------------
// Each line defines a getter (widened to 32 bits, `missing` when the record is
// absent) and a setter (BK_ERR_NO_SESSION_DATA when the record is absent).

#define BK_FIELD_GET(Name, Find, Record, expr, missing)                                  \
    int32_t get##Name(buskern_device_handle s)                                           \
    {                                                                                    \
        return read_or(Find(s), missing, [](const Record& r) { return expr; });        \
    }
// The setter captures the value by copy and stores it through write_if, so an absent record
// answers BK_ERR_NO_SESSION_DATA.
#define BK_FIELD_SET(Name, Find, Record, field, Type)                                    \
    QDX_ERROR_CODE set##Name(buskern_device_handle s, Type v)                            \
    {                                                                                    \
        return write_if(Find(s), [v](Record& r) { r.field = v; });                       \
    }
// BK_FIELD pairs a getter and a setter on the same record finder, so both see the same record or
// both see none.
#define BK_FIELD(Name, Find, Record, field, Type, missing)                               \
    BK_FIELD_GET(Name, Find, Record, r.field, missing)                                   \
    BK_FIELD_SET(Name, Find, Record, field, Type)

// The device configuration is looked at as it is: reading a field never creates it.
static FIP_DEVICECONF* deviceConf(buskern_device_handle s)
{
    return s != nullptr ? s->device_conf : nullptr;
}

// Until getFipDeviceConf has created the record, getDeviceHandle answers -1, getDeviceType answers
// UNKNOWN_DEVICE_TYPE and each setter here answers BK_ERR_NO_SESSION_DATA.
BK_FIELD(DeviceType, deviceConf, FIP_DEVICECONF, device_type, int32_t, UNKNOWN_DEVICE_TYPE)
BK_FIELD(DeviceIndex, deviceConf, FIP_DEVICECONF, device_index, uint8_t, 0)
BK_FIELD(DeviceIsUsed, deviceConf, FIP_DEVICECONF, device_is_used, uint8_t, 0)
BK_FIELD(DeviceHandle, deviceConf, FIP_DEVICECONF, device_handle, int32_t, -1)

BK_FIELD(Speed, userConf, FIP_USERCONF, speed, uint8_t, 0)
BK_FIELD(TSlot, userConf, FIP_USERCONF, t_slot, uint8_t, 0)
BK_FIELD(Silence, userConf, FIP_USERCONF, silence, uint8_t, 0)
BK_FIELD(TurnAround, userConf, FIP_USERCONF, turn_around, uint8_t, 0)
BK_FIELD(FrameType, userConf, FIP_USERCONF, frame_type, uint8_t, 0)
BK_FIELD(IsArbiter, userConf, FIP_USERCONF, is_arbiter, uint8_t, 0)
BK_FIELD(NbVariables, userConf, FIP_USERCONF, nb_variables, uint16_t, 0)
BK_FIELD(NbMessages, userConf, FIP_USERCONF, nb_messages, uint16_t, 0)
BK_FIELD_GET(NbTags, userConf, FIP_USERCONF, r.nb_tags, 0)

BK_FIELD(ThisStationSubscriberNumber, station, FIP_USERSTATION, subscriber_number, int8_t, -1)

BK_FIELD(BaMaxSubscriberNumber, arbiter, FIP_USERARBITER, ba_max_subscriber_number, uint8_t, 0)
BK_FIELD(BaPriority, arbiter, FIP_USERARBITER, ba_priority, uint8_t, 0)
BK_FIELD(BaMaxPriority, arbiter, FIP_USERARBITER, ba_max_priority, uint8_t, 0)
BK_FIELD(BaOptimization, arbiter, FIP_USERARBITER, ba_optimization, uint8_t, 0)
BK_FIELD(NbBa1Instructions, arbiter, FIP_USERARBITER, nb_ba_1_instructions, uint16_t, 0)
BK_FIELD(NbBa2Instructions, arbiter, FIP_USERARBITER, nb_ba_2_instructions, uint16_t, 0)

BK_FIELD_GET(NbVariablesCtx, context, FIPCONTEXT, r.nb_variables, 0)
BK_FIELD_GET(NbMessagesCtx, context, FIPCONTEXT, r.nb_messages, 0)
BK_FIELD_GET(NbTagsCtx, context, FIPCONTEXT, r.nb_tags, 0)

// Pointer fields: the getter answers null when the record is absent.
#define BK_PTR_GET(Name, Find, Record, field, Type)                                      \
    Type get##Name(buskern_device_handle s)                                              \
    {                                                                                    \
        auto* r = Find(s);                                                               \
        return r != nullptr ? r->field : nullptr;                                        \
    }
#define BK_PTR(Name, Find, Record, field, Type)                                          \
    BK_PTR_GET(Name, Find, Record, field, Type)                                          \
    BK_FIELD_SET(Name, Find, Record, field, Type)

BK_PTR(ThisStation, userConf, FIP_USERCONF, this_station, FIP_USERSTATION*)
BK_PTR(Arbiter, userConf, FIP_USERCONF, arbiter, FIP_USERARBITER*)
BK_PTR(Variables, userConf, FIP_USERCONF, variables, FIP_USERVAR*)
BK_PTR(Messages, userConf, FIP_USERCONF, messages, FIP_USERMSG*)
BK_PTR(Tags, userConf, FIP_USERCONF, tags, FIP_USERTAG*)
BK_PTR(Ba1Instructions, arbiter, FIP_USERARBITER, ba_1_instructions, FIP_INSTRUCTION*)
BK_PTR(Ba2Instructions, arbiter, FIP_USERARBITER, ba_2_instructions, FIP_INSTRUCTION*)

BK_PTR(NetworkConf, codeConf, FIPCODE_CONF, network_conf, uint16_t*)
BK_PTR(FrameDescriptorTable, codeConf, FIPCODE_CONF, frame_descritor_table, uint16_t*)
BK_PTR(VariableDescriptorTable, codeConf, FIPCODE_CONF, variable_descriptor_table, uint16_t*)
BK_PTR(MessagingSegmentTable, codeConf, FIPCODE_CONF, messaging_segment_table, uint16_t*)
BK_PTR(MessagingFifoReception, codeConf, FIPCODE_CONF, messaging_fifo_reception, uint16_t*)
BK_PTR(MessagingFifoEmission, codeConf, FIPCODE_CONF, messaging_fifo_emission, uint16_t*)
BK_PTR(BaTestpAntidup, codeConf, FIPCODE_CONF, ba_testp_antidup, uint16_t*)
BK_PTR(FifoBa, codeConf, FIPCODE_CONF, fifo_ba, uint16_t*)
BK_PTR(BaApplicationProg, codeConf, FIPCODE_CONF, ba_application_prog, uint16_t**)

BK_PTR_GET(VariablesCtx, context, FIPCONTEXT, variables, FIP_VAR_CTX*)
BK_PTR_GET(MessagesCtx, context, FIPCONTEXT, messages, FIP_MSG_CTX*)
BK_PTR_GET(TagsCtx, context, FIPCONTEXT, tags, FIP_TAG_CTX*)

char* getThisStationSubscriberName(buskern_device_handle session)
{
    // The name is returned as a pointer into the station record, not a copy; the answer is null
    // when the session has no station record.
    FIP_USERSTATION* st = station(session);
    return st != nullptr ? st->subscriber_name : nullptr;
}

// --- Record accessors by number -----------------------------------------------

#define BK_NTH_GET(Name, Find, Record, expr, missing)                                    \
    int32_t get##Name(buskern_device_handle s, uint16_t n)                               \
    {                                                                                    \
        return read_or(Find(s, n), missing, [](const Record& r) { return expr; });     \
    }
// Each per-record getter answers `missing`, and each setter BK_ERR_NO_SESSION_DATA, when n is at
// or past the record count.
#define BK_NTH(Name, Find, Record, field, Type, missing)                                 \
    BK_NTH_GET(Name, Find, Record, r.field, missing)                                     \
    QDX_ERROR_CODE set##Name(buskern_device_handle s, uint16_t n, Type v)                \
    {                                                                                    \
        return write_if(Find(s, n), [v](Record& r) { r.field = v; });                    \
    }
// Text fields are returned as pointers into the record itself, valid until the user configuration
// that holds them is freed.
#define BK_NTH_TEXT(Name, Find, field)                                                   \
    char* get##Name(buskern_device_handle s, uint16_t n)                                 \
    {                                                                                    \
        auto* r = Find(s, n);                                                            \
        return r != nullptr ? r->field : nullptr;                                        \
    }

// A missing variable reads as 0 for most fields, so a getUVarIdentifier(s, n) of 0 may be a record
// with identifier 0 or no record at all; only the channel reads -1 when the record is missing.
BK_NTH_TEXT(UVarName, uvar, name)
BK_NTH(UVarIdentifier, uvar, FIP_USERVAR, identifier, uint16_t, 0)
BK_NTH(UVarPdu, uvar, FIP_USERVAR, pdu, uint16_t, 0)
BK_NTH(UVarLength, uvar, FIP_USERVAR, length, uint16_t, 0)
BK_NTH(UVarType, uvar, FIP_USERVAR, type, uint8_t, 0)
BK_NTH(UVarRefreshmentType, uvar, FIP_USERVAR, refreshment_type, uint8_t, 0)
BK_NTH(UVarRefreshmentPeriod, uvar, FIP_USERVAR, refreshment_period, uint16_t, 0)
BK_NTH(UVarPromptitudeType, uvar, FIP_USERVAR, promptitude_type, uint8_t, 0)
BK_NTH(UVarPromptitudePeriod, uvar, FIP_USERVAR, promptitude_period, uint16_t, 0)
BK_NTH(UVarMsgChannel, uvar, FIP_USERVAR, msg_channel, int16_t, -1)
BK_NTH(UVarMessagesService, uvar, FIP_USERVAR, messages_service, uint8_t, 0)

BK_NTH_TEXT(UMsgName, umsg, name)
BK_NTH(UMsgType, umsg, FIP_USERMSG, type, uint8_t, 0)
BK_NTH(UMsgChannel, umsg, FIP_USERMSG, channel, uint8_t, 0)
BK_NTH(UMsgAcknowledgment, umsg, FIP_USERMSG, acknowledgment, uint8_t, 0)
BK_NTH(UMsgDestinationIdentifier, umsg, FIP_USERMSG, destination_identifier, uint16_t, 0)
BK_NTH(UMsgDestinationSegment, umsg, FIP_USERMSG, destination_segment, uint8_t, 0)
BK_NTH(UMsgSourceIdentifier, umsg, FIP_USERMSG, source_identifier, uint16_t, 0)
BK_NTH(UMsgSourceSegment, umsg, FIP_USERMSG, source_segment, uint8_t, 0)

BK_NTH_TEXT(UTagName, utag, tag_name)
BK_NTH_TEXT(UTagTypeName, utag, type_name)
BK_NTH_TEXT(UTagDescription, utag, description)
BK_NTH_GET(UTagId, utag, FIP_USERTAG, r.tag_id, 0)
BK_NTH_GET(UTagTypeId, utag, FIP_USERTAG, r.type_id, 0)
BK_NTH_GET(UTagAccessRights, utag, FIP_USERTAG, r.access_rights, 0)
BK_NTH_GET(UTagIdentifier, utag, FIP_USERTAG, r.identifier, 0)
BK_NTH_GET(UTagStartBit, utag, FIP_USERTAG, r.start_bit, 0)
BK_NTH_GET(UTagStopBit, utag, FIP_USERTAG, r.stop_bit, 0)
BK_NTH_GET(UTagEndianness, utag, FIP_USERTAG, r.endianness, -1)

} // extern "C"
