// Read and Write: node attributes as clients see them. Values of data-source
// variables come from the application's callbacks at the moment of the read.
#include "server_internal.h"

namespace qopcua {

namespace {

// Copies the value into the variant. If the copy fails, hasValue stays false and no status is set,
// so the client gets an empty DataValue.
template <typename T>
void setScalar(UA_DataValue* out, const T& value, int typeIndex)
{
    if (UA_Variant_setScalarCopy(&out->value, &value, &UA_TYPES[typeIndex]) == UA_STATUSCODE_GOOD)
        out->hasValue = true;
}

void setStatus(UA_DataValue* out, UA_StatusCode status)
{
    out->hasStatus = true;
    out->status = status;
}

// The four node classes with an IsAbstract attribute; readAttribute uses this to accept or refuse
// that attribute.
bool isTypeClass(UA_NodeClass c)
{
    return c == UA_NODECLASS_OBJECTTYPE || c == UA_NODECLASS_VARIABLETYPE || c == UA_NODECLASS_REFERENCETYPE ||
           c == UA_NODECLASS_DATATYPE;
}

// A one-dimensional range applied to an array value.
UA_StatusCode applyRange(UA_Variant& value, const UA_NumericRange& range)
{
    // Only one-dimensional ranges over arrays are served. A scalar or a multi-dimensional range
    // gives BadIndexRangeNoData, and the value is left untouched for the caller to clear.
    if (range.dimensionsSize != 1 || UA_Variant_isScalar(&value) || value.type == nullptr)
        return UA_STATUSCODE_BADINDEXRANGENODATA;
    const UA_NumericRangeDimension d = range.dimensions[0];
    if (d.min >= value.arrayLength)
        return UA_STATUSCODE_BADINDEXRANGENODATA;
    // The end is clamped to the last element. On a 5-element array, range 3:10 gives last 4 and
    // copies 2 elements; min 5 gives NoData.
    const size_t last = std::min<size_t>(d.max, value.arrayLength - 1);
    UA_Variant part;
    UA_StatusCode rv = UA_Variant_setArrayCopy(&part, (const char*)value.data + size_t(d.min) * value.type->memSize,
                                               last - d.min + 1, value.type);
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    // The old array is replaced only after the copy succeeds.
    UA_Variant_clear(&value);
    value = part;
    return UA_STATUSCODE_GOOD;
}

void readValue(UA_Server* server, const Session* session, const Node& node, const UA_ReadValueId& id,
               UA_TimestampsToReturn timestamps, UA_DataValue* out)
{
    // A null session is the application's own read, so the access level is checked only for
    // clients.
    if (session && !(node.accessLevel & UA_ACCESSLEVELMASK_READ)) {
        setStatus(out, UA_STATUSCODE_BADNOTREADABLE);
        return;
    }
    UA_NumericRange range{0, nullptr};
    const bool hasRange = id.indexRange.length > 0;
    if (hasRange) {
        UA_StatusCode rv = UA_NumericRange_parse(&range, id.indexRange);
        if (rv != UA_STATUSCODE_GOOD) {
            setStatus(out, rv);
            return;
        }
    }
    const bool wantSource = timestamps == UA_TIMESTAMPSTORETURN_SOURCE || timestamps == UA_TIMESTAMPSTORETURN_BOTH;
    // A data source must apply the range and the source timestamp itself; it gets both here. On
    // failure whatever it wrote is cleared and only its status remains; a data source without a
    // read callback is BadNotReadable.
    if (node.hasDataSource) {
        if (!node.dataSource.read) {
            setStatus(out, UA_STATUSCODE_BADNOTREADABLE);
        } else {
            UA_StatusCode rv = node.dataSource.read(server, callbackSessionId(session), nullptr,
                                                    &node.nodeId, node.context, wantSource,
                                                    hasRange ? &range : nullptr, out);
            if (rv != UA_STATUSCODE_GOOD) {
                UA_DataValue_clear(out);
                setStatus(out, rv);
            }
        }
    } else {
        // A stored value is copied and then cut to the range here. A wanted source timestamp
        // missing from the stored value is filled in with the current time.
        UA_DataValue_copy(&node.value, out);
        if (hasRange && out->hasValue) {
            UA_StatusCode rv = applyRange(out->value, range);
            if (rv != UA_STATUSCODE_GOOD) {
                UA_DataValue_clear(out);
                setStatus(out, rv);
            }
        }
        if (wantSource && out->hasValue && !out->hasSourceTimestamp) {
            out->hasSourceTimestamp = true;
            out->sourceTimestamp = UA_DateTime_now();
        }
    }
    // Frees what UA_NumericRange_parse allocated; it is still null when there was no range.
    free(range.dimensions);
    // Source timestamps are stripped whenever they were not asked for, from stored and data-source
    // values alike.
    if (!wantSource) {
        out->hasSourceTimestamp = false;
        out->hasSourcePicoseconds = false;
    }
}

// What this session may do with the variable: its access level, without
// the writes that the session's user is refused.
UA_Byte userAccessLevel(const UA_Server* server, const Session* session, const Node& node)
{
    // A read-only session loses the write, history-write, status-write and timestamp-write bits;
    // the read bits stay as the node has them.
    if (!sessionReadOnly(server, session))
        return node.accessLevel;
    return UA_Byte(node.accessLevel & ~(UA_ACCESSLEVELMASK_WRITE | UA_ACCESSLEVELMASK_HISTORYWRITE |
                                       UA_ACCESSLEVELMASK_STATUSWRITE | UA_ACCESSLEVELMASK_TIMESTAMPWRITE));
}

} // namespace

void readAttribute(UA_Server* server, const Session* session, const UA_ReadValueId& id,
                   UA_TimestampsToReturn timestamps, UA_DataValue* out)
{
    const Node* node = server->addressSpace.find(id.nodeId);
    if (!node) {
        setStatus(out, UA_STATUSCODE_BADNODEIDUNKNOWN);
        return;
    }
    const UA_NodeClass nc = node->nodeClass;
    const bool isVariable = nc == UA_NODECLASS_VARIABLE;
    const bool hasValue = isVariable || nc == UA_NODECLASS_VARIABLETYPE;
    // An index range is refused on every attribute but Value, even on nodes that have no such
    // attribute.
    if (id.indexRange.length > 0 && id.attributeId != UA_ATTRIBUTEID_VALUE) {
        setStatus(out, UA_STATUSCODE_BADINDEXRANGENODATA);
        return;
    }
    bool valid = true;
    switch (id.attributeId) {
    case UA_ATTRIBUTEID_NODEID:
        setScalar(out, node->nodeId, UA_TYPES_NODEID);
        break;
    case UA_ATTRIBUTEID_NODECLASS:
        setScalar(out, UA_Int32(nc), UA_TYPES_INT32);
        break;
    case UA_ATTRIBUTEID_BROWSENAME:
        setScalar(out, node->browseName, UA_TYPES_QUALIFIEDNAME);
        break;
    case UA_ATTRIBUTEID_DISPLAYNAME:
        setScalar(out, node->displayName, UA_TYPES_LOCALIZEDTEXT);
        break;
    case UA_ATTRIBUTEID_DESCRIPTION:
        setScalar(out, node->description, UA_TYPES_LOCALIZEDTEXT);
        break;
    case UA_ATTRIBUTEID_WRITEMASK:
    // Both write masks report the node's writeMask; the user's one is not narrowed by the session.
    case UA_ATTRIBUTEID_USERWRITEMASK:
        setScalar(out, node->writeMask, UA_TYPES_UINT32);
        break;
    case UA_ATTRIBUTEID_ISABSTRACT:
        valid = isTypeClass(nc);
        if (valid)
            setScalar(out, node->isAbstract, UA_TYPES_BOOLEAN);
        break;
    case UA_ATTRIBUTEID_SYMMETRIC:
        valid = nc == UA_NODECLASS_REFERENCETYPE;
        if (valid)
            setScalar(out, node->symmetric, UA_TYPES_BOOLEAN);
        break;
    case UA_ATTRIBUTEID_INVERSENAME:
        valid = nc == UA_NODECLASS_REFERENCETYPE;
        if (valid)
            setScalar(out, node->inverseName, UA_TYPES_LOCALIZEDTEXT);
        break;
    case UA_ATTRIBUTEID_EVENTNOTIFIER:
        valid = nc == UA_NODECLASS_OBJECT || nc == UA_NODECLASS_VIEW;
        if (valid)
            setScalar(out, node->eventNotifier, UA_TYPES_BYTE);
        break;
    // A failed value read leaves valid true: the DataValue carries the status, and a server
    // timestamp is still added below.
    case UA_ATTRIBUTEID_VALUE:
        valid = hasValue;
        if (valid)
            readValue(server, session, *node, id, timestamps, out);
        break;
    case UA_ATTRIBUTEID_DATATYPE:
        valid = hasValue;
        if (valid)
            setScalar(out, node->dataType, UA_TYPES_NODEID);
        break;
    case UA_ATTRIBUTEID_VALUERANK:
        valid = hasValue;
        if (valid)
            setScalar(out, node->valueRank, UA_TYPES_INT32);
        break;
    case UA_ATTRIBUTEID_ARRAYDIMENSIONS:
        valid = hasValue;
        if (valid && UA_Variant_setArrayCopy(&out->value, node->arrayDimensions.data(),
                                             node->arrayDimensions.size(),
                                             &UA_TYPES[UA_TYPES_UINT32]) == UA_STATUSCODE_GOOD)
            out->hasValue = true;
        break;
    case UA_ATTRIBUTEID_ACCESSLEVEL:
        valid = isVariable;
        if (valid)
            setScalar(out, node->accessLevel, UA_TYPES_BYTE);
        break;
    case UA_ATTRIBUTEID_USERACCESSLEVEL:
        valid = isVariable;
        if (valid)
            setScalar(out, userAccessLevel(server, session, *node), UA_TYPES_BYTE);
        break;
    case UA_ATTRIBUTEID_MINIMUMSAMPLINGINTERVAL:
        valid = isVariable;
        if (valid)
            setScalar(out, node->minimumSamplingInterval, UA_TYPES_DOUBLE);
        break;
    case UA_ATTRIBUTEID_HISTORIZING:
        valid = isVariable;
        if (valid)
            setScalar(out, node->historizing, UA_TYPES_BOOLEAN);
        break;
    case UA_ATTRIBUTEID_EXECUTABLE:
        valid = nc == UA_NODECLASS_METHOD;
        if (valid)
            setScalar(out, node->executable, UA_TYPES_BOOLEAN);
        break;
    case UA_ATTRIBUTEID_USEREXECUTABLE:
        valid = nc == UA_NODECLASS_METHOD;
        if (valid)
            setScalar(out, UA_Boolean(node->executable && !sessionReadOnly(server, session)), UA_TYPES_BOOLEAN);
        break;
    default:
        valid = false;
        break;
    }
    // Unknown nodes and invalid attributes return here, so they never get a server timestamp.
    if (!valid) {
        setStatus(out, UA_STATUSCODE_BADATTRIBUTEIDINVALID);
        return;
    }
    if (timestamps == UA_TIMESTAMPSTORETURN_SERVER || timestamps == UA_TIMESTAMPSTORETURN_BOTH) {
        out->hasServerTimestamp = true;
        out->serverTimestamp = UA_DateTime_now();
    }
}

UA_StatusCode writeAttribute(UA_Server* server, const Session* session, const UA_WriteValue& wv)
{
    Node* node = server->addressSpace.find(wv.nodeId);
    if (!node)
        return UA_STATUSCODE_BADNODEIDUNKNOWN;
    // The checks run in this order: node, attribute id, Value only, Variable only, access level
    // for clients, value present. An attribute in range but not Value is BadNotWritable; a
    // VariableType's Value is BadAttributeIdInvalid.
    if (wv.attributeId < UA_ATTRIBUTEID_NODEID || wv.attributeId > UA_ATTRIBUTEID_USEREXECUTABLE)
        return UA_STATUSCODE_BADATTRIBUTEIDINVALID;
    if (wv.attributeId != UA_ATTRIBUTEID_VALUE)
        return UA_STATUSCODE_BADNOTWRITABLE;
    if (node->nodeClass != UA_NODECLASS_VARIABLE)
        return UA_STATUSCODE_BADATTRIBUTEIDINVALID;
    if (session && !(node->accessLevel & UA_ACCESSLEVELMASK_WRITE))
        return UA_STATUSCODE_BADNOTWRITABLE;
    if (!wv.value.hasValue)
        return UA_STATUSCODE_BADTYPEMISMATCH;
    UA_NumericRange range{0, nullptr};
    const bool hasRange = wv.indexRange.length > 0;
    if (hasRange) {
        UA_StatusCode rv = UA_NumericRange_parse(&range, wv.indexRange);
        if (rv != UA_STATUSCODE_GOOD)
            return rv;
    }
    UA_StatusCode rv;
    // Ranged writes reach only data sources; a stored value with a range is BadWriteNotSupported.
    if (node->hasDataSource) {
        rv = node->dataSource.write
                 ? node->dataSource.write(server, callbackSessionId(session), nullptr, &node->nodeId,
                                          node->context, hasRange ? &range : nullptr, &wv.value)
                 : UA_STATUSCODE_BADNOTWRITABLE;
    } else if (hasRange) {
        rv = UA_STATUSCODE_BADWRITENOTSUPPORTED;
    } else {
        const UA_NodeId baseDataType = ns0(UA_NS0ID_BASEDATATYPE);
        const UA_DataType* t = wv.value.value.type;
        // BaseDataType or a null data type accepts any value. Otherwise the variant's type must
        // equal the node's exactly: writing a Float to a Double variable is BadTypeMismatch, and
        // so is an empty variant.
        if (!UA_NodeId_equal(&node->dataType, &baseDataType) && !UA_NodeId_isNull(&node->dataType) &&
            (!t || !UA_NodeId_equal(&t->typeId, &node->dataType))) {
            rv = UA_STATUSCODE_BADTYPEMISMATCH;
        } else {
            // The stored value changes only once the copy succeeds. A missing source timestamp is
            // set to now, and the server timestamp is dropped because reads add their own.
            UA_DataValue copy;
            rv = UA_DataValue_copy(&wv.value, &copy);
            if (rv == UA_STATUSCODE_GOOD) {
                if (!copy.hasSourceTimestamp) {
                    copy.hasSourceTimestamp = true;
                    copy.sourceTimestamp = UA_DateTime_now();
                }
                copy.hasServerTimestamp = false;
                UA_DataValue_clear(&node->value);
                node->value = copy;
            }
        }
    }
    free(range.dimensions);
    return rv;
}

void serviceRead(ServiceContext& ctx, const UA_ReadRequest* req, UA_ReadResponse* resp)
{
    UA_ResponseHeader& rh = resp->responseHeader;
    if (!checkOperationCount(rh, req->nodesToReadSize, ctx.server->config.maxNodesPerRead))
        return;
    // maxAge is only range-checked; values are always read fresh.
    if (req->maxAge < 0) {
        rh.serviceResult = UA_STATUSCODE_BADMAXAGEINVALID;
        return;
    }
    // Values above Neither, the last of the four valid enum values, are refused before any result
    // is allocated.
    if (req->timestampsToReturn > UA_TIMESTAMPSTORETURN_NEITHER) {
        rh.serviceResult = UA_STATUSCODE_BADTIMESTAMPSTORETURNINVALID;
        return;
    }
    if (!allocateArray(rh, resp->results, resp->resultsSize, req->nodesToReadSize, &UA_TYPES[UA_TYPES_DATAVALUE]))
        return;
    // One result per node to read, in request order. Per-node problems go into the result's
    // status, not the service result.
    for (size_t i = 0; i < req->nodesToReadSize; ++i)
        readAttribute(ctx.server, ctx.session, req->nodesToRead[i], req->timestampsToReturn, &resp->results[i]);
}

void serviceWrite(ServiceContext& ctx, const UA_WriteRequest* req, UA_WriteResponse* resp)
{
    UA_ResponseHeader& rh = resp->responseHeader;
    if (!checkOperationCount(rh, req->nodesToWriteSize, ctx.server->config.maxNodesPerWrite))
        return;
    if (!allocateArray(rh, resp->results, resp->resultsSize, req->nodesToWriteSize, &UA_TYPES[UA_TYPES_STATUSCODE]))
        return;
    // A read-only session gets BadUserAccessDenied for every item, and no write is attempted; the
    // service result stays good. Write always has a session, so writeAttribute's access-level
    // check applies too.
    const bool refused = sessionReadOnly(ctx.server, ctx.session);
    for (size_t i = 0; i < req->nodesToWriteSize; ++i)
        resp->results[i] =
            refused ? UA_STATUSCODE_BADUSERACCESSDENIED : writeAttribute(ctx.server, ctx.session, req->nodesToWrite[i]);
}

} // namespace qopcua
