// Call: runs a method of an object with arguments checked against the
// method's declared argument lists.
#include "server_internal.h"

namespace qopcua {

namespace {

// The Argument array of the method's InputArguments or OutputArguments.
const UA_Variant* argumentList(const AddressSpace& as, const Node& method, const char* name)
{
    // An argument list is a forward HasProperty target whose browse name is in namespace 0, equals
    // name, and holds an Argument array. The first match is returned; null means none, which
    // callers treat as zero arguments.
    const UA_NodeId hasProperty = ns0(UA_NS0ID_HASPROPERTY);
    for (const Reference& r : method.references) {
        if (!r.isForward || !UA_NodeId_equal(&r.referenceTypeId, &hasProperty))
            continue;
        const Node* p = as.find(r.target);
        UA_String wanted = UA_STRING(name);
        if (p && p->browseName.namespaceIndex == 0 && UA_String_equal(&p->browseName.name, &wanted) &&
            p->value.value.type == &UA_TYPES[UA_TYPES_ARGUMENT])
            return &p->value.value;
    }
    return nullptr;
}

// Only the object's own forward HasComponent references are searched. A method that is reachable
// some other way is therefore refused.
bool isComponentOf(const Node& object, const UA_NodeId& method)
{
    const UA_NodeId hasComponent = ns0(UA_NS0ID_HASCOMPONENT);
    for (const Reference& r : object.references) {
        if (r.isForward && UA_NodeId_equal(&r.referenceTypeId, &hasComponent) && UA_NodeId_equal(&r.target, &method))
            return true;
    }
    return false;
}

UA_StatusCode checkInputs(const UA_Variant* declared, const UA_CallMethodRequest& req, UA_CallMethodResult& result)
{
    // Counts are compared before types. For example, 2 declared and 3 given returns
    // BadTooManyArguments without filling any per-argument results.
    const size_t expected = declared ? declared->arrayLength : 0;
    if (req.inputArgumentsSize < expected)
        return UA_STATUSCODE_BADARGUMENTSMISSING;
    if (req.inputArgumentsSize > expected)
        return UA_STATUSCODE_BADTOOMANYARGUMENTS;
    if (expected == 0)
        return UA_STATUSCODE_GOOD;
    const UA_Argument* args = (const UA_Argument*)declared->data;
    // The new entries start at zero, which is Good, and only mismatching arguments are overwritten
    // below.
    result.inputArgumentResults = (UA_StatusCode*)UA_Array_new(expected, &UA_TYPES[UA_TYPES_STATUSCODE]);
    if (!result.inputArgumentResults)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    result.inputArgumentResultsSize = expected;
    bool allGood = true;
    const UA_NodeId baseDataType = ns0(UA_NS0ID_BASEDATATYPE);
    for (size_t i = 0; i < expected; ++i) {
        const UA_DataType* t = req.inputArguments[i].type;
        // A declared BaseDataType accepts any value. Otherwise the variant's type id must equal
        // the declared dataType exactly, so an empty variant (null type) or any other type is a
        // mismatch.
        const bool any = UA_NodeId_equal(&args[i].dataType, &baseDataType);
        if (!any && (!t || !UA_NodeId_equal(&t->typeId, &args[i].dataType))) {
            result.inputArgumentResults[i] = UA_STATUSCODE_BADTYPEMISMATCH;
            allGood = false;
        }
    }
    // One bad argument makes the whole call BadInvalidArgument, while inputArgumentResults shows
    // which ones failed.
    return allGood ? UA_STATUSCODE_GOOD : UA_STATUSCODE_BADINVALIDARGUMENT;
}

void callOne(UA_Server* server, const Session* session, const UA_CallMethodRequest& req, UA_CallMethodResult& result)
{
    const AddressSpace& as = server->addressSpace;
    const Node* method = as.find(req.methodId);
    // The order of these checks decides which status the client sees: method node, object node,
    // membership, executability, then inputs.
    if (!method || method->nodeClass != UA_NODECLASS_METHOD) {
        result.statusCode = UA_STATUSCODE_BADMETHODINVALID;
        return;
    }
    const Node* object = as.find(req.objectId);
    if (!object) {
        result.statusCode = UA_STATUSCODE_BADNODEIDUNKNOWN;
        return;
    }
    if (!isComponentOf(*object, req.methodId)) {
        result.statusCode = UA_STATUSCODE_BADMETHODINVALID;
        return;
    }
    // The node needs both its executable flag and a callback.
    if (!method->executable || !method->method) {
        result.statusCode = UA_STATUSCODE_BADNOTEXECUTABLE;
        return;
    }
    result.statusCode = checkInputs(argumentList(as, *method, "InputArguments"), req, result);
    if (result.statusCode != UA_STATUSCODE_GOOD)
        return;
    const UA_Variant* outputs = argumentList(as, *method, "OutputArguments");
    const size_t outputSize = outputs ? outputs->arrayLength : 0;
    // Output variants are allocated to the declared count before the callback, which fills them.
    // With no OutputArguments this is a zero-length array.
    result.outputArguments = (UA_Variant*)UA_Array_new(outputSize, &UA_TYPES[UA_TYPES_VARIANT]);
    if (!result.outputArguments) {
        result.statusCode = UA_STATUSCODE_BADOUTOFMEMORY;
        return;
    }
    result.outputArgumentsSize = outputSize;
    // The callback's return becomes the call's status. A null session is passed as the fixed id
    // from callbackSessionId, and the session context argument is null.
    result.statusCode = method->method(server, callbackSessionId(session), nullptr, &method->nodeId,
                                       method->context, &object->nodeId, object->context, req.inputArgumentsSize,
                                       req.inputArguments, outputSize, result.outputArguments);
}

} // namespace

void serviceCall(ServiceContext& ctx, const UA_CallRequest* req, UA_CallResponse* resp)
{
    UA_ResponseHeader& rh = resp->responseHeader;
    // When there are too many calls or the allocation fails, the header status is set and no
    // method runs.
    if (!checkOperationCount(rh, req->methodsToCallSize, ctx.server->config.maxNodesPerMethodCall))
        return;
    if (!allocateArray(rh, resp->results, resp->resultsSize, req->methodsToCallSize,
                       &UA_TYPES[UA_TYPES_CALLMETHODRESULT]))
        return;
    // A read-only anonymous session still gets one result per requested call, each
    // BadUserAccessDenied.
    const bool refused = sessionReadOnly(ctx.server, ctx.session);
    for (size_t i = 0; i < req->methodsToCallSize; ++i) {
        if (refused)
            resp->results[i].statusCode = UA_STATUSCODE_BADUSERACCESSDENIED;
        else
            callOne(ctx.server, ctx.session, req->methodsToCall[i], resp->results[i]);
    }
}

} // namespace qopcua
