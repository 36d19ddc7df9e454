// Subscription and monitored item services, Publish and Republish.
#include "server_internal.h"

#include <algorithm>
#include <cmath>

namespace qopcua {

namespace {

// Returns limits.min for NaN or for anything below the minimum, otherwise caps at limits.max; e.g.
// with limits 100..3600000, a request of 50 gives 100 and 5000 stays 5000.
double clampInterval(double requested, const UA_DurationRange& limits)
{
    if (std::isnan(requested) || requested < limits.min)
        return limits.min;
    return std::min(requested, limits.max);
}

// Raises the request to limits.min, then caps it at limits.max; e.g. 0 with limits 1..100 gives 1,
// and 500 gives 100.
uint32_t clampCount(uint32_t requested, const UA_UInt32Range& limits)
{
    return std::min(std::max(requested, limits.min), limits.max);
}

void reviseSubscription(const UA_ServerConfig& config, Subscription& sub, double interval, uint32_t lifetime,
                        uint32_t keepAlive, uint32_t maxNotifications)
{
    // Writes the revised values straight into the subscription, so Create and Modify both report
    // whatever ends up here.
    sub.publishingInterval = clampInterval(interval, config.publishingIntervalLimits);
    // The keep-alive count is clamped before the lifetime, because the lifetime's floor is three
    // times this value.
    sub.maxKeepAliveCount = clampCount(keepAlive, config.keepAliveCountLimits);
    // The lifetime covers at least three keep-alive periods.
    sub.lifetimeCount = clampCount(std::max(lifetime, 3 * sub.maxKeepAliveCount), config.lifeTimeCountLimits);
    // The lifetime limit can cut below three keep-alives; the keep-alive count then shrinks to a
    // third of it, at least 1. E.g. keep-alive 10 and a lifetime maximum of 24 give lifetime 24
    // and keep-alive 8.
    if (sub.lifetimeCount < 3 * sub.maxKeepAliveCount)
        sub.maxKeepAliveCount = std::max<uint32_t>(1, sub.lifetimeCount / 3);
    sub.maxNotificationsPerPublish = maxNotifications;
    // Zero requests no limit from the client, so it and any request above the server's cap both
    // fall back to config.maxNotificationsPerPublish.
    if (maxNotifications == 0 || maxNotifications > config.maxNotificationsPerPublish)
        sub.maxNotificationsPerPublish = config.maxNotificationsPerPublish;
}

// The status results of a service acting on n subscriptions or items.
template <typename Resp>
bool prepareStatusResults(ServiceContext& ctx, Resp* resp, size_t n)
{
    // Fails, with the header's service result set by the helper, when n is over the configured
    // maximum or the results array cannot be allocated; callers return at once on false.
    return checkOperationCount(resp->responseHeader, n, ctx.server->config.maxNodesPerMonitoredItems) &&
           allocateArray(resp->responseHeader, resp->results, resp->resultsSize, n, &UA_TYPES[UA_TYPES_STATUSCODE]);
}

// Looks only in this session's map, so a subscription of another session is reported as unknown.
Subscription* findSubscription(Session& session, uint32_t id)
{
    auto it = session.subscriptions.find(id);
    return it == session.subscriptions.end() ? nullptr : it->second.get();
}

// The data change trigger from a filter; other filters are not offered.
UA_StatusCode readFilter(const UA_ExtensionObject& filter, uint32_t attributeId, UA_DataChangeTrigger& trigger)
{
    // With no filter, or on any failure below, the trigger is status plus value.
    trigger = UA_DATACHANGETRIGGER_STATUSVALUE;
    // An absent filter is accepted for any attribute.
    if (filter.encoding == UA_EXTENSIONOBJECT_ENCODED_NOBODY)
        return UA_STATUSCODE_GOOD;
    // A filter is only meaningful on the Value attribute; on any other attribute it is refused.
    if (attributeId != UA_ATTRIBUTEID_VALUE)
        return UA_STATUSCODE_BADFILTERNOTALLOWED;
    // Only an already decoded DataChangeFilter is understood; an undecoded body or any other
    // filter type is unsupported.
    if (filter.encoding != UA_EXTENSIONOBJECT_DECODED ||
        filter.content.decoded.type != &UA_TYPES[UA_TYPES_DATACHANGEFILTER])
        return UA_STATUSCODE_BADMONITOREDITEMFILTERUNSUPPORTED;
    const UA_DataChangeFilter* f = (const UA_DataChangeFilter*)filter.content.decoded.data;
    // Only deadband type 0 is accepted; any deadband is refused rather than ignored.
    if (f->deadbandType != 0)
        return UA_STATUSCODE_BADMONITOREDITEMFILTERUNSUPPORTED;
    // Triggers run from status, through status-value, to status-value-timestamp; a larger number
    // is not a valid trigger.
    if (f->trigger > UA_DATACHANGETRIGGER_STATUSVALUETIMESTAMP)
        return UA_STATUSCODE_BADMONITOREDITEMFILTERINVALID;
    trigger = f->trigger;
    return UA_STATUSCODE_GOOD;
}

UA_StatusCode applyParameters(UA_Server* server, const Subscription& sub, MonitoredItem& item,
                              const UA_MonitoringParameters& p)
{
    UA_DataChangeTrigger trigger;
    // The filter is checked before anything is written, so a refused filter leaves the item
    // exactly as it was.
    UA_StatusCode rv = readFilter(p.filter, item.itemToMonitor.attributeId, trigger);
    if (rv != UA_STATUSCODE_GOOD)
        return rv;
    const UA_ServerConfig& config = server->config;
    item.trigger = trigger;
    item.clientHandle = p.clientHandle;
    // A negative sampling interval asks for the subscription's publishing interval.
    double interval = p.samplingInterval < 0 ? sub.publishingInterval : p.samplingInterval;
    // The interval is clamped to the server's sampling limits first, then raised to the node's
    // minimum sampling interval when the node is known, so the node's floor can exceed the
    // configured maximum.
    interval = clampInterval(interval, config.samplingIntervalLimits);
    if (const Node* node = server->addressSpace.find(item.itemToMonitor.nodeId))
        interval = std::max(interval, node->minimumSamplingInterval);
    item.samplingInterval = interval;
    // The queue size is clamped like the other counts; shrinking an existing queue is left to the
    // caller.
    item.queueSize = clampCount(p.queueSize, config.queueSizeLimits);
    item.discardOldest = p.discardOldest;
    return UA_STATUSCODE_GOOD;
}

void createItem(ServiceContext& ctx, Subscription& sub, UA_TimestampsToReturn timestamps,
                const UA_MonitoredItemCreateRequest& req, UA_MonitoredItemCreateResult& result)
{
    UA_Server* server = ctx.server;
    const UA_ServerConfig& config = server->config;
    // Both the server-wide total and the per-subscription total are checked before any work, and
    // the server total is only raised once the item is stored.
    if (server->monitoredItemCount >= config.maxMonitoredItems ||
        sub.items.size() >= config.maxMonitoredItemsPerSubscription) {
        result.statusCode = UA_STATUSCODE_BADTOOMANYMONITOREDITEMS;
        return;
    }
    // Monitoring modes run Disabled, Sampling, Reporting; a larger value is invalid.
    if (req.monitoringMode > UA_MONITORINGMODE_REPORTING) {
        result.statusCode = UA_STATUSCODE_BADMONITORINGMODEINVALID;
        return;
    }
    // The item must name something readable in principle.
    UA_DataValue probe;
    UA_DataValue_init(&probe);
    // A throwaway read decides whether the item can exist: an unknown node, an invalid attribute
    // or a bad index range are refused, while other bad statuses, such as access errors, still let
    // the item be created.
    readAttribute(server, ctx.session, req.itemToMonitor, UA_TIMESTAMPSTORETURN_NEITHER, &probe);
    // A value with no status flag counts as good.
    const UA_StatusCode status = probe.hasStatus ? probe.status : UA_STATUSCODE_GOOD;
    UA_DataValue_clear(&probe);
    if (status == UA_STATUSCODE_BADNODEIDUNKNOWN || status == UA_STATUSCODE_BADATTRIBUTEIDINVALID ||
        status == UA_STATUSCODE_BADINDEXRANGEINVALID) {
        result.statusCode = status;
        return;
    }
    // The item is held by unique_ptr until it is stored, so each early return below frees it.
    auto item = std::make_unique<MonitoredItem>();
    if (UA_ReadValueId_copy(&req.itemToMonitor, &item->itemToMonitor) != UA_STATUSCODE_GOOD) {
        result.statusCode = UA_STATUSCODE_BADOUTOFMEMORY;
        return;
    }
    // Parameter failures, such as a refused filter, go straight into the result and the item is
    // dropped.
    result.statusCode = applyParameters(server, sub, *item, req.requestedParameters);
    if (result.statusCode != UA_STATUSCODE_GOOD)
        return;
    // Ids are counted per subscription, so two subscriptions can have items with the same id.
    item->id = sub.nextItemId++;
    item->mode = req.monitoringMode;
    item->timestampsToReturn = timestamps;
    // The first value is reported at once, whatever it is.
    sampleItem(server, *ctx.session, *item);
    // The next sample is due one interval from now, counted in DateTime ticks: 250 ms gives 250 *
    // UA_DATETIME_MSEC ticks.
    item->nextSample = UA_DateTime_nowMonotonic() + UA_DateTime(item->samplingInterval * double(UA_DATETIME_MSEC));
    result.monitoredItemId = item->id;
    result.revisedSamplingInterval = item->samplingInterval;
    result.revisedQueueSize = item->queueSize;
    // The revised values are copied into the result before the move, because item is empty
    // afterwards.
    sub.items[item->id] = std::move(item);
    server->monitoredItemCount += 1;
}

} // namespace

void serviceCreateSubscription(ServiceContext& ctx, const UA_CreateSubscriptionRequest* req,
                               UA_CreateSubscriptionResponse* resp)
{
    UA_Server* server = ctx.server;
    const UA_ServerConfig& config = server->config;
    Session& session = *ctx.session;
    // Both limits are checked, the server-wide count and this session's count.
    if (server->subscriptionCount >= config.maxSubscriptions ||
        session.subscriptions.size() >= config.maxSubscriptionsPerSession) {
        resp->responseHeader.serviceResult = UA_STATUSCODE_BADTOOMANYSUBSCRIPTIONS;
        return;
    }
    auto sub = std::make_unique<Subscription>();
    // Subscription ids come from a server-wide counter, so ids are not reused across sessions.
    sub->id = server->nextSubscriptionId++;
    reviseSubscription(config, *sub, req->requestedPublishingInterval, req->requestedLifetimeCount,
                       req->requestedMaxKeepAliveCount, req->maxNotificationsPerPublish);
    sub->publishingEnabled = req->publishingEnabled;
    sub->priority = req->priority;
    // The first cycle tells the client the subscription is alive.
    sub->keepAliveCounter = sub->maxKeepAliveCount;
    // The first publishing cycle falls one publishing interval after creation.
    sub->nextPublish = UA_DateTime_nowMonotonic() + UA_DateTime(sub->publishingInterval * double(UA_DATETIME_MSEC));
    resp->subscriptionId = sub->id;
    resp->revisedPublishingInterval = sub->publishingInterval;
    resp->revisedLifetimeCount = sub->lifetimeCount;
    resp->revisedMaxKeepAliveCount = sub->maxKeepAliveCount;
    session.subscriptions[sub->id] = std::move(sub);
    server->subscriptionCount += 1;
}

void serviceModifySubscription(ServiceContext& ctx, const UA_ModifySubscriptionRequest* req,
                               UA_ModifySubscriptionResponse* resp)
{
    Subscription* sub = findSubscription(*ctx.session, req->subscriptionId);
    if (!sub) {
        resp->responseHeader.serviceResult = UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID;
        return;
    }
    // Only the timing values and the priority change; publishingEnabled and the existing items
    // stay as they were.
    reviseSubscription(ctx.server->config, *sub, req->requestedPublishingInterval, req->requestedLifetimeCount,
                       req->requestedMaxKeepAliveCount, req->maxNotificationsPerPublish);
    sub->priority = req->priority;
    resp->revisedPublishingInterval = sub->publishingInterval;
    resp->revisedLifetimeCount = sub->lifetimeCount;
    resp->revisedMaxKeepAliveCount = sub->maxKeepAliveCount;
}

void serviceSetPublishingMode(ServiceContext& ctx, const UA_SetPublishingModeRequest* req,
                              UA_SetPublishingModeResponse* resp)
{
    // Each id gets its own status, and an unknown id does not stop the others.
    if (!prepareStatusResults(ctx, resp, req->subscriptionIdsSize))
        return;
    for (size_t i = 0; i < req->subscriptionIdsSize; ++i) {
        Subscription* sub = findSubscription(*ctx.session, req->subscriptionIds[i]);
        // Only failures are written into results; a success leaves the entry as allocated.
        if (sub)
            sub->publishingEnabled = req->publishingEnabled;
        else
            resp->results[i] = UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID;
    }
}

void serviceDeleteSubscriptions(ServiceContext& ctx, const UA_DeleteSubscriptionsRequest* req,
                                UA_DeleteSubscriptionsResponse* resp)
{
    if (!prepareStatusResults(ctx, resp, req->subscriptionIdsSize))
        return;
    for (size_t i = 0; i < req->subscriptionIdsSize; ++i) {
        // The lookup comes first so that an unknown id is reported per entry before
        // deleteSubscription is reached.
        if (findSubscription(*ctx.session, req->subscriptionIds[i]))
            deleteSubscription(ctx.server, *ctx.session, req->subscriptionIds[i]);
        else
            resp->results[i] = UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID;
    }
    // With the last subscription gone, waiting publish requests get their answer.
    if (ctx.session->subscriptions.empty()) {
        // Each queued request is answered with BadNoSubscription and removed in arrival order.
        while (!ctx.session->publishRequests.empty()) {
            answerPublishWithFault(ctx.server, ctx.session->publishRequests.front(), UA_STATUSCODE_BADNOSUBSCRIPTION);
            ctx.session->publishRequests.pop_front();
        }
    }
}

namespace {

// The subscription that a monitored-item request names, with its timestamps
// choice checked; null (and the service result set) when either is invalid.
Subscription* subscriptionForItems(ServiceContext& ctx, UA_ResponseHeader& rh, UA_UInt32 subscriptionId,
                                   UA_TimestampsToReturn timestamps)
{
    Subscription* sub = findSubscription(*ctx.session, subscriptionId);
    if (!sub) {
        rh.serviceResult = UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID;
        return nullptr;
    }
    // TimestampsToReturn runs Source, Server, Both, Neither; any larger value is invalid for the
    // whole request.
    if (timestamps > UA_TIMESTAMPSTORETURN_NEITHER) {
        rh.serviceResult = UA_STATUSCODE_BADTIMESTAMPSTORETURNINVALID;
        return nullptr;
    }
    return sub;
}

} // namespace

void serviceCreateMonitoredItems(ServiceContext& ctx, const UA_CreateMonitoredItemsRequest* req,
                                 UA_CreateMonitoredItemsResponse* resp)
{
    UA_ResponseHeader& rh = resp->responseHeader;
    Subscription* sub = subscriptionForItems(ctx, rh, req->subscriptionId, req->timestampsToReturn);
    if (!sub)
        return;
    // The subscription and timestamps are checked before the count, so those failures come first
    // as the service result.
    if (!checkOperationCount(rh, req->itemsToCreateSize, ctx.server->config.maxNodesPerMonitoredItems))
        return;
    if (!allocateArray(rh, resp->results, resp->resultsSize, req->itemsToCreateSize,
                       &UA_TYPES[UA_TYPES_MONITOREDITEMCREATERESULT]))
        return;
    // Each item succeeds or fails on its own; an earlier failure does not stop later items.
    for (size_t i = 0; i < req->itemsToCreateSize; ++i)
        createItem(ctx, *sub, req->timestampsToReturn, req->itemsToCreate[i], resp->results[i]);
}

void serviceModifyMonitoredItems(ServiceContext& ctx, const UA_ModifyMonitoredItemsRequest* req,
                                 UA_ModifyMonitoredItemsResponse* resp)
{
    UA_ResponseHeader& rh = resp->responseHeader;
    Subscription* sub = subscriptionForItems(ctx, rh, req->subscriptionId, req->timestampsToReturn);
    if (!sub)
        return;
    if (!checkOperationCount(rh, req->itemsToModifySize, ctx.server->config.maxNodesPerMonitoredItems))
        return;
    if (!allocateArray(rh, resp->results, resp->resultsSize, req->itemsToModifySize,
                       &UA_TYPES[UA_TYPES_MONITOREDITEMMODIFYRESULT]))
        return;
    for (size_t i = 0; i < req->itemsToModifySize; ++i) {
        const UA_MonitoredItemModifyRequest& m = req->itemsToModify[i];
        UA_MonitoredItemModifyResult& r = resp->results[i];
        // Ids are looked up only within the named subscription.
        auto it = sub->items.find(m.monitoredItemId);
        if (it == sub->items.end()) {
            r.statusCode = UA_STATUSCODE_BADMONITOREDITEMIDINVALID;
            continue;
        }
        MonitoredItem& item = *it->second;
        // The status from applyParameters goes to this entry, and the revised values below report
        // the item's state after it.
        r.statusCode = applyParameters(ctx.server, *sub, item, m.requestedParameters);
        item.timestampsToReturn = req->timestampsToReturn;
        // A smaller queue size drops the oldest entries first; each value is cleared before it is
        // popped so its contents are freed. E.g. 5 queued values and a new size of 2 drop the
        // first 3.
        while (item.queue.size() > item.queueSize) {
            UA_DataValue_clear(&item.queue.front());
            item.queue.pop_front();
        }
        r.revisedSamplingInterval = item.samplingInterval;
        r.revisedQueueSize = item.queueSize;
    }
}

void serviceSetMonitoringMode(ServiceContext& ctx, const UA_SetMonitoringModeRequest* req,
                              UA_SetMonitoringModeResponse* resp)
{
    Subscription* sub = findSubscription(*ctx.session, req->subscriptionId);
    if (!sub) {
        resp->responseHeader.serviceResult = UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID;
        return;
    }
    // An invalid mode fails the whole service before any item is touched.
    if (req->monitoringMode > UA_MONITORINGMODE_REPORTING) {
        resp->responseHeader.serviceResult = UA_STATUSCODE_BADMONITORINGMODEINVALID;
        return;
    }
    if (!prepareStatusResults(ctx, resp, req->monitoredItemIdsSize))
        return;
    for (size_t i = 0; i < req->monitoredItemIdsSize; ++i) {
        auto it = sub->items.find(req->monitoredItemIds[i]);
        if (it == sub->items.end()) {
            resp->results[i] = UA_STATUSCODE_BADMONITOREDITEMIDINVALID;
            continue;
        }
        MonitoredItem& item = *it->second;
        // Whether the item was disabled has to be read before the mode is overwritten.
        const bool wasDisabled = item.mode == UA_MONITORINGMODE_DISABLED;
        item.mode = req->monitoringMode;
        // Disabling drops every queued value and forgets the last sample, so a later re-enable
        // does not compare against stale data.
        if (item.mode == UA_MONITORINGMODE_DISABLED) {
            for (UA_DataValue& v : item.queue)
                UA_DataValue_clear(&v);
            item.queue.clear();
            item.hasLastSample = false;
        } else if (wasDisabled) {
            sampleItem(ctx.server, *ctx.session, item);
        }
    }
}

void serviceDeleteMonitoredItems(ServiceContext& ctx, const UA_DeleteMonitoredItemsRequest* req,
                                 UA_DeleteMonitoredItemsResponse* resp)
{
    Subscription* sub = findSubscription(*ctx.session, req->subscriptionId);
    if (!sub) {
        resp->responseHeader.serviceResult = UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID;
        return;
    }
    if (!prepareStatusResults(ctx, resp, req->monitoredItemIdsSize))
        return;
    for (size_t i = 0; i < req->monitoredItemIdsSize; ++i) {
        // erase returns how many entries it removed, so the server-wide item count drops only when
        // an item really existed.
        if (sub->items.erase(req->monitoredItemIds[i]))
            ctx.server->monitoredItemCount -= 1;
        else
            resp->results[i] = UA_STATUSCODE_BADMONITOREDITEMIDINVALID;
    }
}

void servicePublish(ServiceContext& ctx, const UA_PublishRequest* req, UA_PublishResponse* resp)
{
    Session& session = *ctx.session;
    // With no subscription the request is answered at once and never queued.
    if (session.subscriptions.empty()) {
        resp->responseHeader.serviceResult = UA_STATUSCODE_BADNOSUBSCRIPTION;
        return;
    }
    // The pending entry keeps what is needed to answer later on the same connection: connection
    // id, request id and request handle.
    PendingPublish pending;
    pending.connectionId = ctx.connection->id;
    pending.requestId = ctx.requestId;
    pending.requestHandle = req->requestHeader.requestHandle;
    // A timeoutHint of 0 means no deadline, stored as 0; otherwise milliseconds become ticks, e.g.
    // 5000 ms gives 5000 * UA_DATETIME_MSEC past now.
    pending.deadline = req->requestHeader.timeoutHint
                           ? UA_DateTime_nowMonotonic() + UA_DateTime(req->requestHeader.timeoutHint) * UA_DATETIME_MSEC
                           : 0;
    // Acknowledgements are handled in request order, with one result each: an unknown
    // subscription, an unknown sequence number, or good once the sent message is freed and dropped
    // from retransmission.
    for (size_t i = 0; i < req->subscriptionAcknowledgementsSize; ++i) {
        const UA_SubscriptionAcknowledgement& ack = req->subscriptionAcknowledgements[i];
        Subscription* sub = findSubscription(session, ack.subscriptionId);
        UA_StatusCode result = UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID;
        if (sub) {
            result = UA_STATUSCODE_BADSEQUENCENUMBERUNKNOWN;
            auto& q = sub->retransmission;
            for (auto it = q.begin(); it != q.end(); ++it) {
                if (it->sequenceNumber == ack.sequenceNumber) {
                    // The message is cleared before erase, because erasing only removes the entry.
                    UA_NotificationMessage_clear(&it->message);
                    q.erase(it);
                    result = UA_STATUSCODE_GOOD;
                    break;
                }
            }
        }
        pending.acknowledgementResults.push_back(result);
    }
    session.publishRequests.push_back(std::move(pending));
    // The response is left to the pending queue; this call does not answer it directly.
    ctx.deferred = true;
    // Too many waiting: the oldest is answered with the refusal.
    if (session.publishRequests.size() > ctx.server->config.maxPublishReqPerSession) {
        // The oldest pending request is the one refused, so the newest one stays queued.
        answerPublishWithFault(ctx.server, session.publishRequests.front(), UA_STATUSCODE_BADTOOMANYPUBLISHREQUESTS);
        session.publishRequests.pop_front();
    }
    // Queued requests are answered straight away if any subscription already has something due.
    answerPublishRequests(ctx.server, session, UA_DateTime_nowMonotonic());
}

void serviceRepublish(ServiceContext& ctx, const UA_RepublishRequest* req, UA_RepublishResponse* resp)
{
    Subscription* sub = findSubscription(*ctx.session, req->subscriptionId);
    if (!sub) {
        resp->responseHeader.serviceResult = UA_STATUSCODE_BADSUBSCRIPTIONIDINVALID;
        return;
    }
    // The message stays in the retransmission queue; only an acknowledgement in Publish removes
    // it.
    for (const SentNotification& s : sub->retransmission) {
        if (s.sequenceNumber == req->retransmitSequenceNumber) {
            // The response gets its own copy of the message.
            if (UA_NotificationMessage_copy(&s.message, &resp->notificationMessage) != UA_STATUSCODE_GOOD)
                resp->responseHeader.serviceResult = UA_STATUSCODE_BADOUTOFMEMORY;
            return;
        }
    }
    resp->responseHeader.serviceResult = UA_STATUSCODE_BADMESSAGENOTAVAILABLE;
}

} // namespace qopcua
