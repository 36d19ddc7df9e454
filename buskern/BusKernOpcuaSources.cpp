// What the gateway's nodes do: reads and writes of variables, messages and
// tags through the network core's operations on the node's session, and the
// bus arbiter methods. A network-core error is printed on standard output;
// a write or call the network core refuses answers BadCommunicationError.
// A read the network core fails is never Good, since clients raise their
// alarms on the status: a variable gives its last data as
// UncertainLastUsableValue, a tag, which has no value then, BadNoCommunication.
// A variable the network core calls non-significant (never received) is
// still Good, with the last data.
// While the session's board is lost (its link ended by itself) or does not
// answer (its link open, nothing coming back), no node that shows the
// station's data is Good, whichever way the data goes: the values the
// station last sent or received are what a client has left, not what the
// bus carries. Variables and messages give their last data as
// UncertainLastUsableValue, tags BadNoCommunication without a value, and
// writes and methods answer BadCommunicationError without reaching the
// board. A write or method the board does not answer answers BadTimeout:
// it may still be carried out; the variable it wrote reads as its last data
// with UncertainLastUsableValue (its tags BadNoCommunication) until a later
// write of it is answered. So does a variable the program wrote by access
// key, which keeps no copy of the value. The board is read
// through the gateway's board reader, which keeps the server waiting at most
// about a second, and not at all while the board does not answer; a board
// that does not answer is not asked from the server's thread at all.
// A value the bus could not carry as written (a number its tag's bit field
// cannot hold in the tag's byte order, bytes beyond the variable's length,
// a message beyond 256 bytes) is refused with BadOutOfRange.
#include "BusKern.h"
#include "BusKernOpcuaBoard.h"
#include "BusKernOpcuaGateway.h"
#include "BusKernSession.h"
#include "BusKernTagCodec.h"
#include "BusKernWriteOutcome.h"
#include "FipCodeRoads.h"

#include <cstdio>
#include <cstring>

namespace buskern {
namespace opcua {

namespace {

constexpr QDX_ERROR_CODE kNonSignificant = 0x60000000u;
constexpr size_t kVariableDataSize = 126;
// What a read of the board gives when the board does not answer.
constexpr QDX_ERROR_CODE kNoAnswer = 0x30100009u;

void printError(const char* callback, QDX_ERROR_CODE code)
{
    printf("BK - OPC UA - [%s]: %s\n", callback, buskern_get_error_str(code));
    fflush(stdout);
}

// A write or call the board did not answer may still be carried out (its
// request went out): the client is told the outcome is unknown, never that
// it failed.
UA_StatusCode networkResult(const char* callback, QDX_ERROR_CODE code)
{
    if (code == 0)
        return UA_STATUSCODE_GOOD;
    printError(callback, code);
    return outcomeUnknown(code) ? UA_STATUSCODE_BADTIMEOUT : UA_STATUSCODE_BADCOMMUNICATIONERROR;
}

BoardReader* readerOf(buskern_device_handle session)
{
    const FIPCONTEXT* ctx = getFipContext(session);
    return ctx ? (BoardReader*)ctx->opcua_board : nullptr;
}

// True while the session's board is lost or does not answer.
bool unreachable(buskern_device_handle session)
{
    BoardReader* reader = readerOf(session);
    return boardLinkLost(session) || (reader && reader->silent());
}

// Reads a consumed variable through the board reader and keeps its data in
// the variable's context, as the network core's read does: 0, the network
// core's code, or kNoAnswer when the board does not answer (nothing asked).
QDX_ERROR_CODE refreshConsumed(buskern_device_handle session, uint16_t identifier)
{
    BoardReader* reader = readerOf(session);
    if (!reader)
        return kNoAnswer;
    uint8_t data[BoardReader::kReadSize] = {};
    QDX_ERROR_CODE rc = 0;
    if (reader->read(identifier, data, &rc) == BoardReader::Outcome::Silent)
        return kNoAnswer;
    FIP_VAR_CTX* v = buskern_get_var_ctx_ptr_by_id(session, identifier);
    if (rc == 0 && v && v->var && v->data)
        memcpy(v->data, data + BoardReader::kDataOffset, v->var->length);
    return rc;
}

// Refuses a write or a method while the board does not answer: nothing is
// sent that would hold the server until the link gives up.
bool refusedForSilence(buskern_device_handle session)
{
    BoardReader* reader = readerOf(session);
    return reader && reader->silent();
}

// Marks a value whose station has lost its board: the data is the last
// the station had, not the bus's.
void markLastUsable(UA_DataValue* value)
{
    value->hasStatus = true;
    value->status = UA_STATUSCODE_UNCERTAINLASTUSABLEVALUE;
}

// Common start of the reads: false when the read ends here (Good either way).
bool readable(const UA_NumericRange* range, const void* context, const void* record, const void* buffer,
              UA_DataValue* value)
{
    if (range) {
        value->hasStatus = true;
        value->status = UA_STATUSCODE_BADINDEXRANGEINVALID;
        return false;
    }
    return context && record && buffer;
}

// The value as a copy owned by the data value, with the source timestamp
// when the client asked for it.
UA_StatusCode setValue(UA_DataValue* value, const void* data, const UA_DataType* type, UA_Boolean sourceTimestamp)
{
    const UA_StatusCode rv = UA_Variant_setScalarCopy(&value->value, data, type);
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    value->hasValue = true;
    if (sourceTimestamp) {
        value->hasSourceTimestamp = true;
        value->sourceTimestamp = UA_DateTime_now();
    }
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode setBytes(UA_DataValue* value, const uint8_t* data, size_t length, const UA_DataType* type,
                       UA_Boolean sourceTimestamp)
{
    const UA_ByteString bytes{length, const_cast<uint8_t*>(data)};
    return setValue(value, &bytes, type, sourceTimestamp);
}

// Common start of the writes: Good when the write may go on. `isOutput`
// tells whether the record is one the station sends.
template <typename Record, typename IsOutput>
UA_StatusCode writable(const UA_NumericRange* range, const Record* record, const void* buffer, IsOutput isOutput)
{
    if (range)
        return UA_STATUSCODE_BADINDEXRANGEINVALID;
    if (!record || !buffer)
        return UA_STATUSCODE_BADINTERNALERROR;
    return isOutput(*record) ? UA_STATUSCODE_GOOD : UA_STATUSCODE_BADNOTWRITABLE;
}

// The written value as a scalar of that type, or null.
const void* scalarOf(const UA_DataValue* value, const UA_DataType* type)
{
    if (!value || !value->hasValue || !UA_Variant_hasScalarType(&value->value, type))
        return nullptr;
    return value->value.data;
}

UA_StatusCode readVar(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* nodeContext,
                      UA_Boolean sourceTimestamp, const UA_NumericRange* range, UA_DataValue* value)
{
    const FIP_VAR_CTX* v = (const FIP_VAR_CTX*)nodeContext;
    if (!readable(range, v, v ? v->var : nullptr, v ? v->data : nullptr, value))
        return UA_STATUSCODE_GOOD;
    if (v->var->type == VAR_TYPE_CONSUMED) {
        const QDX_ERROR_CODE rc = refreshConsumed(v->session, v->var->identifier);
        if (rc != 0 && rc != kNonSignificant && rc != kNoAnswer)
            printError("readVar", rc);
        if (rc != 0 && rc != kNonSignificant)
            markLastUsable(value);
    }
    if (unreachable(v->session) || variableInDoubt(v->session, v->var->identifier))
        markLastUsable(value);
    return setBytes(value, v->data, v->var->length, &UA_TYPES[UA_TYPES_BYTESTRING], sourceTimestamp);
}

UA_StatusCode writeVar(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* nodeContext,
                       const UA_NumericRange* range, const UA_DataValue* value)
{
    const FIP_VAR_CTX* v = (const FIP_VAR_CTX*)nodeContext;
    if (const UA_StatusCode rv = writable(range, v ? v->var : nullptr, v ? v->data : nullptr,
                                          [](const FIP_USERVAR& r) { return r.type == VAR_TYPE_PRODUCED; }))
        return rv;
    const UA_ByteString* bytes = (const UA_ByteString*)scalarOf(value, &UA_TYPES[UA_TYPES_BYTESTRING]);
    if (!bytes)
        return UA_STATUSCODE_BADTYPEMISMATCH;
    // Only the variable's own length reaches the bus: a longer value would
    // be cut, a shorter one is padded with zeros.
    if (bytes->length > v->var->length || bytes->length > kVariableDataSize)
        return UA_STATUSCODE_BADOUTOFRANGE;
    if (refusedForSilence(v->session))
        return UA_STATUSCODE_BADCOMMUNICATIONERROR;
    uint8_t data[kVariableDataSize] = {};
    if (bytes->length)
        memcpy(data, bytes->data, bytes->length);
    return networkResult("writeVar", buskern_write_var_by_id(v->session, v->var->identifier, data));
}

UA_StatusCode readMsg(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* nodeContext,
                      UA_Boolean sourceTimestamp, const UA_NumericRange* range, UA_DataValue* value)
{
    const FIP_MSG_CTX* m = (const FIP_MSG_CTX*)nodeContext;
    if (!readable(range, m, m ? m->msg : nullptr, m ? m->data : nullptr, value))
        return UA_STATUSCODE_GOOD;
    if (unreachable(m->session))
        markLastUsable(value);
    const size_t length = m->length < FIP_MSG_DATA_SIZE ? m->length : FIP_MSG_DATA_SIZE;
    return setBytes(value, m->data, length, &UA_TYPES[UA_TYPES_BYTESTRING], sourceTimestamp);
}

UA_StatusCode writeMsg(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* nodeContext,
                       const UA_NumericRange* range, const UA_DataValue* value)
{
    const FIP_MSG_CTX* m = (const FIP_MSG_CTX*)nodeContext;
    if (const UA_StatusCode rv = writable(range, m ? m->msg : nullptr, m ? m->data : nullptr,
                                          [](const FIP_USERMSG& r) { return r.type == MSG_TYPE_EMITTED; }))
        return rv;
    const FIP_USERMSG& r = *m->msg;
    const UA_ByteString* bytes = (const UA_ByteString*)scalarOf(value, &UA_TYPES[UA_TYPES_BYTESTRING]);
    if (!bytes)
        return UA_STATUSCODE_BADTYPEMISMATCH;
    // A value longer than one message carries is refused whole: cutting it
    // would deliver other data than the client wrote.
    if (bytes->length > FIP_MSG_DATA_SIZE)
        return UA_STATUSCODE_BADOUTOFRANGE;
    if (refusedForSilence(m->session))
        return UA_STATUSCODE_BADCOMMUNICATIONERROR;
    const size_t n = bytes->length;
    FIP_MSG msg;
    memset(&msg, 0, sizeof msg);
    msg.flags = r.acknowledgment ? FIP_MSG_FLAG_ACKNOWLEDGED : 0;
    uint8_t* raw = (uint8_t*)&msg;
    raw[2] = uint8_t((n + 6) >> 8);
    raw[3] = uint8_t(n + 6);
    msg.destination_identifier[0] = uint8_t(r.destination_identifier >> 8);
    msg.destination_identifier[1] = uint8_t(r.destination_identifier);
    msg.destination_segment = r.destination_segment;
    msg.source_identifier[0] = uint8_t(r.source_identifier >> 8);
    msg.source_identifier[1] = uint8_t(r.source_identifier);
    msg.source_segment = r.source_segment;
    if (n)
        memcpy(msg.data, bytes->data, n);
    return networkResult("writeMsg", buskern_write_msg(m->session, r.channel, &msg));
}

// The OPC UA type of a tag type; null for a type the gateway does not know.
const UA_DataType* tagType(uint16_t typeId)
{
    switch (typeId) {
    case TAG_TYPE_BOOL: return &UA_TYPES[UA_TYPES_BOOLEAN];
    case TAG_TYPE_INT8: return &UA_TYPES[UA_TYPES_SBYTE];
    case TAG_TYPE_UINT8: return &UA_TYPES[UA_TYPES_BYTE];
    case TAG_TYPE_INT16: return &UA_TYPES[UA_TYPES_INT16];
    case TAG_TYPE_UINT16: return &UA_TYPES[UA_TYPES_UINT16];
    case TAG_TYPE_INT32: return &UA_TYPES[UA_TYPES_INT32];
    case TAG_TYPE_UINT32: return &UA_TYPES[UA_TYPES_UINT32];
    case TAG_TYPE_INT64: return &UA_TYPES[UA_TYPES_INT64];
    case TAG_TYPE_UINT64: return &UA_TYPES[UA_TYPES_UINT64];
    case TAG_TYPE_FLOAT: return &UA_TYPES[UA_TYPES_FLOAT];
    case TAG_TYPE_DOUBLE: return &UA_TYPES[UA_TYPES_DOUBLE];
    case TAG_TYPE_ASCII: return &UA_TYPES[UA_TYPES_STRING];
    case TAG_TYPE_HEXA: return &UA_TYPES[UA_TYPES_BYTESTRING];
    default: return nullptr;
    }
}

bool isText(uint16_t typeId)
{
    return typeId == TAG_TYPE_ASCII || typeId == TAG_TYPE_HEXA;
}

size_t textLength(const FIP_USERTAG& t)
{
    return t.stop_bit >= t.start_bit ? size_t(t.stop_bit - t.start_bit + 1) / 8 : 0;
}

UA_StatusCode readTag(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* nodeContext,
                      UA_Boolean sourceTimestamp, const UA_NumericRange* range, UA_DataValue* value)
{
    FIP_TAG_CTX* t = (FIP_TAG_CTX*)nodeContext;
    if (!readable(range, t, t ? t->tag : nullptr, t ? t->value : nullptr, value))
        return UA_STATUSCODE_GOOD;
    const UA_DataType* type = tagType(t->tag->type_id);
    // A read-only tag is read from its variable as the bus last brought it;
    // a writable one from what was last written.
    QDX_ERROR_CODE rc = 0;
    if (t->tag->access_rights == TAG_ACCESS_READ)
        rc = refreshConsumed(t->session, t->tag->identifier);
    if (rc == 0) {
        const FIP_VAR_CTX* var = buskern_get_var_ctx_ptr_by_id(t->session, t->tag->identifier);
        rc = var && var->var ? readTagInVariable(t, t->value, var) : BK_ERR_NOT_FOUND;
    }
    if (!type)
        return UA_STATUSCODE_GOOD;
    if ((rc != 0 && rc != kNonSignificant) || unreachable(t->session) ||
        variableInDoubt(t->session, t->tag->identifier)) {
        value->hasStatus = true;
        value->status = UA_STATUSCODE_BADNOCOMMUNICATION;
        return UA_STATUSCODE_GOOD;
    }
    if (isText(t->tag->type_id))
        return setBytes(value, t->value, textLength(*t->tag), type, sourceTimestamp);
    return setValue(value, t->value, type, sourceTimestamp);
}

UA_StatusCode writeTag(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* nodeContext,
                       const UA_NumericRange* range, const UA_DataValue* value)
{
    const FIP_TAG_CTX* t = (const FIP_TAG_CTX*)nodeContext;
    if (const UA_StatusCode rv = writable(range, t ? t->tag : nullptr, t ? t->value : nullptr,
                                          [](const FIP_USERTAG& r) { return r.access_rights == TAG_ACCESS_WRITE; }))
        return rv;
    const UA_DataType* type = tagType(t->tag->type_id);
    const void* scalar = type ? scalarOf(value, type) : nullptr;
    if (!scalar)
        return UA_STATUSCODE_BADTYPEMISMATCH;
    const void* data = scalar;
    if (isText(t->tag->type_id)) {
        // The network core takes exactly the field's bytes: nothing shorter
        // (it would read past the value) and nothing longer.
        const UA_String* s = (const UA_String*)scalar;
        if (s->length != textLength(*t->tag))
            return UA_STATUSCODE_BADOUTOFRANGE;
        data = s->data;
    } else if (!tagValueFitsField(t->tag, scalar)) {
        return UA_STATUSCODE_BADOUTOFRANGE;
    }
    if (refusedForSilence(t->session))
        return UA_STATUSCODE_BADCOMMUNICATIONERROR;
    return networkResult("writeTag", buskern_write_tag_by_id(t->session, t->tag->tag_id, data));
}

Gateway* gatewayOf(void* methodContext)
{
    return (Gateway*)methodContext;
}

} // namespace

bool boardLinkLost(buskern_device_handle session)
{
    int32_t type = 0, handle = -1;
    return buskern::sessionBoard(session, &type, &handle) == 0 && type == USB_TYPE && fipCardLinkClosed(handle);
}

const UA_DataSource kConsumedVarSource = {readVar, nullptr};
const UA_DataSource kProducedVarSource = {readVar, writeVar};
const UA_DataSource kReceivedMsgSource = {readMsg, nullptr};
const UA_DataSource kEmittedMsgSource = {readMsg, writeMsg};
const UA_DataSource kReadOnlyTagSource = {readTag, nullptr};
const UA_DataSource kWritableTagSource = {readTag, writeTag};

UA_StatusCode startBAMethod(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* methodContext,
                            const UA_NodeId*, void*, size_t, const UA_Variant*, size_t, UA_Variant*)
{
    Gateway* g = gatewayOf(methodContext);
    if (!g)
        return UA_STATUSCODE_BADINTERNALERROR;
    if (refusedForSilence(g->session))
        return UA_STATUSCODE_BADCOMMUNICATIONERROR;
    g->baNumber = 1;
    return networkResult("startBAMethod", buskern_start_ba(g->session, g->baNumber));
}

UA_StatusCode stopBAMethod(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* methodContext,
                           const UA_NodeId*, void*, size_t, const UA_Variant*, size_t, UA_Variant*)
{
    Gateway* g = gatewayOf(methodContext);
    if (!g)
        return UA_STATUSCODE_BADINTERNALERROR;
    if (refusedForSilence(g->session))
        return UA_STATUSCODE_BADCOMMUNICATIONERROR;
    return networkResult("stopBAMethod", buskern_stop_ba(g->session));
}

UA_StatusCode toggleBAMethod(UA_Server*, const UA_NodeId*, void*, const UA_NodeId*, void* methodContext,
                             const UA_NodeId*, void*, size_t, const UA_Variant*, size_t, UA_Variant*)
{
    Gateway* g = gatewayOf(methodContext);
    if (!g)
        return UA_STATUSCODE_BADINTERNALERROR;
    if (refusedForSilence(g->session))
        return UA_STATUSCODE_BADCOMMUNICATIONERROR;
    g->baNumber = g->baNumber == 1 ? 2 : 1;
    return networkResult("toggleBAMethod", buskern_change_macrocycle(g->session, g->baNumber));
}

} // namespace opcua
} // namespace buskern
