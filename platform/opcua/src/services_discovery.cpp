// GetEndpoints and FindServers: what the server offers, reachable under the
// address the client used.
#include "server_internal.h"

namespace qopcua {

namespace {

// Returns the URL the client sent when it is non-empty, else the first network layer's
// discoveryUrl, else a null string. The returned struct shares its bytes with the request or the
// config, so callers copy it before storing it.
UA_String discoveryUrl(const UA_Server* server, const UA_String& requested)
{
    if (requested.length > 0)
        return requested;
    if (server->config.networkLayersSize > 0)
        return server->config.networkLayers[0].discoveryUrl;
    return UA_STRING_NULL;
}

bool offersProfile(const UA_EndpointDescription& ep, size_t profilesSize, const UA_String* profiles)
{
    // An empty profile filter keeps every endpoint; otherwise an endpoint passes when its
    // transportProfileUri equals one of the requested URIs.
    if (profilesSize == 0)
        return true;
    for (size_t i = 0; i < profilesSize; ++i) {
        if (UA_String_equal(&profiles[i], &ep.transportProfileUri))
            return true;
    }
    return false;
}

} // namespace

// The configured endpoints with their URL set to the one the client used,
// for CreateSession as well.
UA_StatusCode copyEndpoints(const UA_Server* server, const UA_String& endpointUrl, size_t profilesSize,
                            const UA_String* profiles, UA_EndpointDescription** out, size_t* outSize)
{
    const UA_ServerConfig& config = server->config;
    *out = (UA_EndpointDescription*)UA_Array_new(config.endpointsSize, &UA_TYPES[UA_TYPES_ENDPOINTDESCRIPTION]);
    if (!*out)
        return UA_STATUSCODE_BADOUTOFMEMORY;
    *outSize = 0;
    const UA_String url = discoveryUrl(server, endpointUrl);
    for (size_t i = 0; i < config.endpointsSize; ++i) {
        if (!offersProfile(config.endpoints[i], profilesSize, profiles))
            continue;
        UA_EndpointDescription& ep = (*out)[(*outSize)++];
        UA_StatusCode rv = UA_EndpointDescription_copy(&config.endpoints[i], &ep);
        // The configured URL is dropped and the URL from discoveryUrl is put in its place, so
        // every returned endpoint carries the address the client used.
        UA_String_clear(&ep.endpointUrl);
        rv |= UA_String_copy(&url, &ep.endpointUrl);
        if (rv != UA_STATUSCODE_GOOD)
            return UA_STATUSCODE_BADOUTOFMEMORY;
    }
    return UA_STATUSCODE_GOOD;
}

void serviceGetEndpoints(ServiceContext& ctx, const UA_GetEndpointsRequest* req, UA_GetEndpointsResponse* resp)
{
    resp->responseHeader.serviceResult = copyEndpoints(ctx.server, req->endpointUrl, req->profileUrisSize,
                                                       req->profileUris, &resp->endpoints, &resp->endpointsSize);
}

void serviceFindServers(ServiceContext& ctx, const UA_FindServersRequest* req, UA_FindServersResponse* resp)
{
    const UA_ApplicationDescription& self = ctx.server->config.applicationDescription;
    // An empty serverUris filter always returns this server. A non-empty one returns it only if
    // some entry equals its applicationUri, and otherwise returns an empty array with a good
    // status.
    if (req->serverUrisSize > 0) {
        bool named = false;
        for (size_t i = 0; i < req->serverUrisSize; ++i)
            named = named || UA_String_equal(&req->serverUris[i], &self.applicationUri);
        if (!named) {
            // The sentinel gives an empty array that is not null, and serversSize keeps its zero.
            resp->servers = (UA_ApplicationDescription*)UA_EMPTY_ARRAY_SENTINEL;
            return;
        }
    }
    resp->servers = UA_ApplicationDescription_new();
    if (!resp->servers) {
        resp->responseHeader.serviceResult = UA_STATUSCODE_BADOUTOFMEMORY;
        return;
    }
    resp->serversSize = 1;
    UA_ApplicationDescription& d = resp->servers[0];
    UA_StatusCode rv = UA_ApplicationDescription_copy(&self, &d);
    // The configured discoveryUrls are replaced by the single URL the client used, in the same way
    // copyEndpoints rewrites endpoint URLs.
    UA_Array_delete(d.discoveryUrls, d.discoveryUrlsSize, &UA_TYPES[UA_TYPES_STRING]);
    d.discoveryUrls = nullptr;
    d.discoveryUrlsSize = 0;
    const UA_String url = discoveryUrl(ctx.server, req->endpointUrl);
    rv |= UA_Array_copy(&url, 1, (void**)&d.discoveryUrls, &UA_TYPES[UA_TYPES_STRING]);
    // The size is set only when the copy succeeded, so the pointer and the count agree.
    if (rv == UA_STATUSCODE_GOOD)
        d.discoveryUrlsSize = 1;
    // Any failure gathered with |= is reported as out of memory.
    resp->responseHeader.serviceResult = rv == UA_STATUSCODE_GOOD ? rv : UA_STATUSCODE_BADOUTOFMEMORY;
}

} // namespace qopcua
