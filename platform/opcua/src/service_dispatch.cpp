// From a complete request on a secure channel to its service: decode, check
// the session, call, answer. A request that cannot be decoded closes the
// channel; a service the server does not offer gets a ServiceFault.
#include "server_internal.h"

#include <cstring>

namespace qopcua {

namespace {

using Handler = void (*)(ServiceContext&, const void*, void*);

// One entry of the dispatch table. The two type fields are indices into UA_TYPES: they pick both
// the decoder and the allocator for the request and response. needsSession makes processRequest
// look up the session by the request's authentication token. needsActivation adds two more
// demands: the session must be activated and bound to the channel the request came on.
struct Service {
    uint16_t requestType;
    uint16_t responseType;
    Handler handler;
    bool needsSession;
    bool needsActivation;
};

// Only declared, never defined. Only the specialisation below exists, so a service function whose
// signature is not (ServiceContext&, const Req*, Resp*) fails to compile inside call.
template <typename T>
struct ServiceArgs;
template <typename Req, typename Resp>
struct ServiceArgs<void (*)(ServiceContext&, const Req*, Resp*)> {
    using Request = Req;
    using Response = Resp;
};

// Calls a typed service function through the generic handler shape.
template <auto F>
void call(ServiceContext& ctx, const void* request, void* response)
{
    using Args = ServiceArgs<decltype(F)>;
    // The void pointers are the objects processRequest made with UA_new from the same table
    // entry's types, so these casts restore their real types.
    F(ctx, static_cast<const typename Args::Request*>(request), static_cast<typename Args::Response*>(response));
}

// Matches the request by the binary encoding id of its type in namespace 0, with a linear scan of
// the table. Returns null for anything not listed.
const Service* findService(const UA_NodeId& encodingId)
{
    // ActivateSession and CloseSession need a session but not activation. So they skip the check
    // that the session belongs to this channel, which lets a client activate its session from a
    // new channel.
    static const Service services[] = {
        {UA_TYPES_GETENDPOINTSREQUEST, UA_TYPES_GETENDPOINTSRESPONSE, call<serviceGetEndpoints>, false, false},
        {UA_TYPES_FINDSERVERSREQUEST, UA_TYPES_FINDSERVERSRESPONSE, call<serviceFindServers>, false, false},
        {UA_TYPES_CREATESESSIONREQUEST, UA_TYPES_CREATESESSIONRESPONSE, call<serviceCreateSession>, false,
         false},
        {UA_TYPES_ACTIVATESESSIONREQUEST, UA_TYPES_ACTIVATESESSIONRESPONSE, call<serviceActivateSession>, true,
         false},
        {UA_TYPES_CLOSESESSIONREQUEST, UA_TYPES_CLOSESESSIONRESPONSE, call<serviceCloseSession>, true, false},
        {UA_TYPES_BROWSEREQUEST, UA_TYPES_BROWSERESPONSE, call<serviceBrowse>, true, true},
        {UA_TYPES_BROWSENEXTREQUEST, UA_TYPES_BROWSENEXTRESPONSE, call<serviceBrowseNext>, true, true},
        {UA_TYPES_TRANSLATEBROWSEPATHSTONODEIDSREQUEST, UA_TYPES_TRANSLATEBROWSEPATHSTONODEIDSRESPONSE,
         call<serviceTranslateBrowsePaths>, true, true},
        {UA_TYPES_REGISTERNODESREQUEST, UA_TYPES_REGISTERNODESRESPONSE, call<serviceRegisterNodes>, true, true},
        {UA_TYPES_UNREGISTERNODESREQUEST, UA_TYPES_UNREGISTERNODESRESPONSE, call<serviceUnregisterNodes>, true,
         true},
        {UA_TYPES_READREQUEST, UA_TYPES_READRESPONSE, call<serviceRead>, true, true},
        {UA_TYPES_WRITEREQUEST, UA_TYPES_WRITERESPONSE, call<serviceWrite>, true, true},
        {UA_TYPES_CALLREQUEST, UA_TYPES_CALLRESPONSE, call<serviceCall>, true, true},
        {UA_TYPES_CREATESUBSCRIPTIONREQUEST, UA_TYPES_CREATESUBSCRIPTIONRESPONSE,
         call<serviceCreateSubscription>, true, true},
        {UA_TYPES_MODIFYSUBSCRIPTIONREQUEST, UA_TYPES_MODIFYSUBSCRIPTIONRESPONSE,
         call<serviceModifySubscription>, true, true},
        {UA_TYPES_SETPUBLISHINGMODEREQUEST, UA_TYPES_SETPUBLISHINGMODERESPONSE, call<serviceSetPublishingMode>,
         true, true},
        {UA_TYPES_DELETESUBSCRIPTIONSREQUEST, UA_TYPES_DELETESUBSCRIPTIONSRESPONSE,
         call<serviceDeleteSubscriptions>, true, true},
        {UA_TYPES_CREATEMONITOREDITEMSREQUEST, UA_TYPES_CREATEMONITOREDITEMSRESPONSE,
         call<serviceCreateMonitoredItems>, true, true},
        {UA_TYPES_MODIFYMONITOREDITEMSREQUEST, UA_TYPES_MODIFYMONITOREDITEMSRESPONSE,
         call<serviceModifyMonitoredItems>, true, true},
        {UA_TYPES_SETMONITORINGMODEREQUEST, UA_TYPES_SETMONITORINGMODERESPONSE, call<serviceSetMonitoringMode>,
         true, true},
        {UA_TYPES_DELETEMONITOREDITEMSREQUEST, UA_TYPES_DELETEMONITOREDITEMSRESPONSE,
         call<serviceDeleteMonitoredItems>, true, true},
        {UA_TYPES_PUBLISHREQUEST, UA_TYPES_PUBLISHRESPONSE, call<servicePublish>, true, true},
        {UA_TYPES_REPUBLISHREQUEST, UA_TYPES_REPUBLISHRESPONSE, call<serviceRepublish>, true, true},
    };
    // String, GUID, opaque or non-zero-namespace type ids never match a service.
    if (encodingId.namespaceIndex != 0 || encodingId.identifierType != UA_NODEIDTYPE_NUMERIC)
        return nullptr;
    for (const Service& s : services) {
        if (UA_TYPES[s.requestType].binaryEncodingId.identifier.numeric == encodingId.identifier.numeric)
            return &s;
    }
    return nullptr;
}

// The request handle sits after the authentication token and the
// timestamp; it is read from the raw bytes so that a request the server
// does not know can still be answered with a matching fault.
uint32_t peekRequestHandle(UA_Server* server, const uint8_t* body, size_t len, size_t pos)
{
    // pos points just past the type id. The token is decoded only to step over it, then dropped.
    // The 8-byte timestamp follows and then the 4-byte handle, hence the 12 bytes. For example,
    // pos 10 and len 20 leave 10 bytes, so the result is 0. A token that fails to decode also
    // gives 0.
    UA_NodeId token{};
    if (decodeBinary(body, len, &pos, &token, &UA_TYPES[UA_TYPES_NODEID], decodeLimits(server)) != UA_STATUSCODE_GOOD)
        return 0;
    UA_NodeId_clear(&token);
    if (len - pos < 12)
        return 0;
    return readUInt32(body + pos + 8);
}

} // namespace

// The steps run in order: type id, table lookup, allocation, body decode, session checks, service
// call, then answer. Failures of decoding or allocation send an ERR, which closes the channel.
// Session problems and service errors only send a ServiceFault and keep the channel open.
void processRequest(UA_Server* server, Connection& c, uint32_t requestId, const uint8_t* body, size_t len)
{
    size_t pos = 0;
    UA_NodeId typeId{};
    if (decodeBinary(body, len, &pos, &typeId, &UA_TYPES[UA_TYPES_NODEID], decodeLimits(server)) !=
        UA_STATUSCODE_GOOD) {
        sendError(c, UA_STATUSCODE_BADDECODINGERROR, "Malformed request type");
        return;
    }
    const Service* service = findService(typeId);
    UA_NodeId_clear(&typeId);
    if (!service) {
        // The channel stays usable; the fault carries the handle read from the raw header, or 0
        // when it cannot be read.
        sendServiceFault(server, c, requestId, peekRequestHandle(server, body, len, pos),
                         UA_STATUSCODE_BADSERVICEUNSUPPORTED);
        return;
    }
    const UA_DataType* requestType = &UA_TYPES[service->requestType];
    const UA_DataType* responseType = &UA_TYPES[service->responseType];
    void* request = UA_new(requestType);
    void* response = UA_new(responseType);
    if (!request || !response) {
        free(request);
        free(response);
        sendError(c, UA_STATUSCODE_BADOUTOFMEMORY, "Out of memory");
        return;
    }
    // Decoding resumes at pos, right after the type id, and any failure status is passed on in the
    // ERR.
    const UA_StatusCode decoded = decodeBinary(body, len, &pos, request, requestType, decodeLimits(server));
    if (decoded != UA_STATUSCODE_GOOD) {
        free(request);
        free(response);
        sendError(c, decoded, "Malformed request");
        return;
    }
    // Every request starts with its header, every response with its own.
    const UA_RequestHeader* header = (const UA_RequestHeader*)request;

    // Session stays null and deferred false unless the checks and the handler set them.
    ServiceContext ctx{server, &c, nullptr, requestId};
    UA_StatusCode sessionStatus = UA_STATUSCODE_GOOD;
    // The first failing check wins: unknown token, then not activated, then bound to another
    // channel. The last two apply only to services that need activation.
    if (service->needsSession) {
        ctx.session = findSessionByToken(server, header->authenticationToken);
        if (!ctx.session)
            sessionStatus = UA_STATUSCODE_BADSESSIONIDINVALID;
        else if (service->needsActivation && !ctx.session->activated)
            sessionStatus = UA_STATUSCODE_BADSESSIONNOTACTIVATED;
        else if (service->needsActivation && ctx.session->connectionId != c.id)
            sessionStatus = UA_STATUSCODE_BADSECURECHANNELIDINVALID;
    }
    if (sessionStatus != UA_STATUSCODE_GOOD) {
        sendServiceFault(server, c, requestId, header->requestHandle, sessionStatus);
    } else {
        // Only a request that passed the checks extends the session's life.
        if (ctx.session)
            renewSession(*ctx.session, UA_DateTime_nowMonotonic());
        // The response header is filled before the handler, so a handler only sets serviceResult
        // and the results.
        initResponseHeader(*(UA_ResponseHeader*)response, *header, UA_STATUSCODE_GOOD);
        service->handler(ctx, request, response);
        // A deferred service answers later. This response object is still deleted below, so such a
        // service must keep nothing pointing into it.
        if (!ctx.deferred) {
            const UA_ResponseHeader* rh = (const UA_ResponseHeader*)response;
            // A non-good serviceResult replaces the whole response with a ServiceFault, so any
            // results the handler filled are dropped.
            if (rh->serviceResult != UA_STATUSCODE_GOOD)
                sendServiceFault(server, c, requestId, header->requestHandle, rh->serviceResult);
            else
                sendResponse(server, c, requestId, response, responseType);
        }
    }
    UA_delete(request, requestType);
    UA_delete(response, responseType);
}

} // namespace qopcua
