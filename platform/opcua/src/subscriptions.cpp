// The subscription engine, run from the server's iterate calls: monitored
// items sample their attribute at their interval and queue changes; each
// subscription publishes queued changes (or a keep-alive) at its publishing
// interval into the publish requests its session has lent the server.
#include "server_internal.h"

#include <algorithm>

namespace qopcua {

namespace {

// Upper bound on how far ahead nextSubscriptionEvent reports, so the caller wakes at least once an
// hour even when nothing is scheduled.
constexpr UA_DateTime kFarFuture = 3600 * UA_DATETIME_SEC;

// Converts milliseconds to DateTime ticks and clamps the result to at least one tick, so a zero or
// negative interval cannot leave a due time standing still.
UA_DateTime intervalTicks(double ms)
{
    return std::max<UA_DateTime>(1, UA_DateTime(ms * double(UA_DATETIME_MSEC)));
}

// The next due time after now, on the item's own grid when it kept up.
UA_DateTime advance(UA_DateTime due, double intervalMs, UA_DateTime now)
{
    // Example with a 100 ms interval: due 1000 and now 1050 give 1100, which stays on the grid;
    // due 1000 and now 1500 give 1100, which is not after now, so the result is 1600 and the
    // missed cycles are skipped rather than replayed.
    due += intervalTicks(intervalMs);
    return due > now ? due : now + intervalTicks(intervalMs);
}

void stripTimestamps(UA_DataValue& v, UA_TimestampsToReturn t)
{
    // Values are always read with both timestamps, and this drops the ones the client did not ask
    // for: SERVER removes the source pair, SOURCE removes the server pair, and NEITHER removes
    // both.
    if (t == UA_TIMESTAMPSTORETURN_SERVER || t == UA_TIMESTAMPSTORETURN_NEITHER)
        v.hasSourceTimestamp = v.hasSourcePicoseconds = false;
    if (t == UA_TIMESTAMPSTORETURN_SOURCE || t == UA_TIMESTAMPSTORETURN_NEITHER)
        v.hasServerTimestamp = v.hasServerPicoseconds = false;
}

bool hasNotifications(const Subscription& sub)
{
    // A subscription with publishing disabled never reports data, even when its items hold queued
    // values, so those values stay queued.
    if (!sub.publishingEnabled)
        return false;
    for (const auto& entry : sub.items) {
        const MonitoredItem& item = *entry.second;
        if (item.mode == UA_MONITORINGMODE_REPORTING && !item.queue.empty())
            return true;
    }
    return false;
}

// Takes a waiting publish request whose channel is still there.
bool takePublishRequest(UA_Server* server, Session& session, PendingPublish& out, Connection*& connection)
{
    // Each request popped here belongs to the session, and one whose connection has gone is
    // dropped without a response; the loop then tries the next one in arrival order.
    while (!session.publishRequests.empty()) {
        out = std::move(session.publishRequests.front());
        session.publishRequests.pop_front();
        connection = findConnection(server, out.connectionId);
        if (connection)
            return true;
    }
    return false;
}

// Moves up to max queued values into a data change notification.
bool collectDataChanges(Subscription& sub, UA_DataChangeNotification& dcn)
{
    // The first pass counts only reporting items, because the second pass drains only those items;
    // sampling-mode queues keep their values.
    size_t available = 0;
    for (const auto& entry : sub.items) {
        if (entry.second->mode == UA_MONITORINGMODE_REPORTING)
            available += entry.second->queue.size();
    }
    // A zero limit means no limit. Example: 7 values queued and a limit of 5 gives n = 5 and a
    // return of true (more notifications); the two values left over are sent in a later response.
    const size_t max = sub.maxNotificationsPerPublish ? sub.maxNotificationsPerPublish : available;
    const size_t n = std::min(available, max);
    dcn.monitoredItems =
        (UA_MonitoredItemNotification*)UA_Array_new(n, &UA_TYPES[UA_TYPES_MONITOREDITEMNOTIFICATION]);
    // On allocation failure nothing has been dequeued, so the values stay queued and the caller
    // still sends a response without notification data.
    if (!dcn.monitoredItems)
        return false;
    dcn.monitoredItemsSize = n;
    size_t filled = 0;
    for (auto& entry : sub.items) {
        MonitoredItem& item = *entry.second;
        if (item.mode != UA_MONITORINGMODE_REPORTING)
            continue;
        while (filled < n && !item.queue.empty()) {
            dcn.monitoredItems[filled].clientHandle = item.clientHandle;
            // The DataValue is moved bitwise into the array and then popped without being cleared,
            // so the notification now owns its memory and frees it when the response is cleared.
            dcn.monitoredItems[filled].value = item.queue.front();
            item.queue.pop_front();
            ++filled;
        }
    }
    // Items are drained in map order and each queue front-first, so when n cuts off, the later
    // items in the map wait for the next response.
    return available > n;
}

void sendPublishResponse(UA_Server* server, Session& session, Subscription& sub, bool withData, UA_DateTime now)
{
    PendingPublish request;
    Connection* connection = nullptr;
    // With no usable request nothing is sent and the counters are not reset; publishCycle only
    // calls here when the queue was non-empty, but every queued request may belong to a closed
    // connection.
    if (!takePublishRequest(server, session, request, connection))
        return;
    UA_PublishResponse resp;
    UA_PublishResponse_init(&resp);
    resp.responseHeader.requestHandle = request.requestHandle;
    resp.responseHeader.timestamp = UA_DateTime_now();
    resp.subscriptionId = sub.id;
    // For zero acknowledgements UA_Array_new returns the empty-array sentinel and resultsSize
    // stays 0, which is how an empty array is encoded.
    resp.results = (UA_StatusCode*)UA_Array_new(request.acknowledgementResults.size(), &UA_TYPES[UA_TYPES_STATUSCODE]);
    if (resp.results && !request.acknowledgementResults.empty()) {
        resp.resultsSize = request.acknowledgementResults.size();
        std::copy(request.acknowledgementResults.begin(), request.acknowledgementResults.end(), resp.results);
    }
    UA_NotificationMessage& msg = resp.notificationMessage;
    msg.publishTime = UA_DateTime_now();
    if (withData) {
        UA_DataChangeNotification* dcn = UA_DataChangeNotification_new();
        if (dcn) {
            resp.moreNotifications = collectDataChanges(sub, *dcn);
            msg.notificationData = UA_ExtensionObject_new();
            msg.notificationData->encoding = UA_EXTENSIONOBJECT_DECODED;
            msg.notificationData->content.decoded.type = &UA_TYPES[UA_TYPES_DATACHANGENOTIFICATION];
            msg.notificationData->content.decoded.data = dcn;
            msg.notificationDataSize = 1;
        }
        // Only data messages use up a sequence number. After the counter wraps it skips 0 and
        // continues at 1.
        msg.sequenceNumber = sub.nextSequenceNumber++;
        if (sub.nextSequenceNumber == 0)
            sub.nextSequenceNumber = 1;
        SentNotification kept{msg.sequenceNumber, {}};
        // A deep copy is kept for republishing because resp, and the notification inside it, is
        // cleared after sending. If the copy fails, the message is still sent but cannot be
        // republished.
        if (UA_NotificationMessage_copy(&msg, &kept.message) == UA_STATUSCODE_GOOD) {
            sub.retransmission.push_back(kept);
            // The oldest retained messages are dropped first, so the queue holds at most the
            // configured number of the most recent sequence numbers.
            while (sub.retransmission.size() > server->config.maxRetransmissionQueueSize) {
                UA_NotificationMessage_clear(&sub.retransmission.front().message);
                sub.retransmission.pop_front();
            }
        }
    } else {
        // A keep-alive carries the number the next notification will take.
        msg.sequenceNumber = sub.nextSequenceNumber;
    }
    // Lists every sequence number still held for republishing, oldest first, including the one
    // just sent.
    resp.availableSequenceNumbers =
        (UA_UInt32*)UA_Array_new(sub.retransmission.size(), &UA_TYPES[UA_TYPES_UINT32]);
    if (resp.availableSequenceNumbers) {
        resp.availableSequenceNumbersSize = sub.retransmission.size();
        for (size_t i = 0; i < sub.retransmission.size(); ++i)
            resp.availableSequenceNumbers[i] = sub.retransmission[i].sequenceNumber;
    }
    sendResponse(server, *connection, request.requestId, &resp, &UA_TYPES[UA_TYPES_PUBLISHRESPONSE]);
    UA_PublishResponse_clear(&resp);
    // Any response, data or keep-alive, restarts both the keep-alive and the lifetime count.
    sub.keepAliveCounter = 0;
    sub.lifetimeCounter = 0;
    // Stays late only if data was sent and values are still waiting, for example when the
    // per-publish limit cut the batch short; answerPublishRequests then serves it again when the
    // next request arrives.
    sub.late = withData && hasNotifications(sub);
    (void)now;
}

// One publishing cycle. False when the subscription's lifetime ran out.
bool publishCycle(UA_Server* server, Session& session, Subscription& sub, UA_DateTime now)
{
    // The lifetime counts the cycles that found no publish request waiting.
    const bool noRequest = session.publishRequests.empty();
    // Example: with lifetimeCount 3, three cycles in a row without a waiting request make this
    // return false, and the caller deletes the subscription.
    if (noRequest && ++sub.lifetimeCounter >= sub.lifetimeCount)
        return false;
    const bool data = hasNotifications(sub);
    // The keep-alive counter only advances on cycles without data. With maxKeepAliveCount 3, the
    // third empty cycle sends a keep-alive.
    const bool keepAliveDue = !data && ++sub.keepAliveCounter >= sub.maxKeepAliveCount;
    if (!data && !keepAliveDue)
        return true;
    if (noRequest) {
        // Something is due but there is no request to answer, so the subscription is marked for
        // answerPublishRequests to serve when the client next sends one.
        sub.late = true;
        return true;
    }
    sendPublishResponse(server, session, sub, data, now);
    return true;
}

void expirePublishRequests(UA_Server* server, Session& session, UA_DateTime now)
{
    auto& q = session.publishRequests;
    for (size_t i = 0; i < q.size();) {
        // A deadline of 0 means the request never times out. After an erase, i is not advanced,
        // because the next element has moved into slot i.
        if (q[i].deadline == 0 || now < q[i].deadline) {
            ++i;
            continue;
        }
        PendingPublish p = std::move(q[i]);
        q.erase(q.begin() + long(i));
        answerPublishWithFault(server, p, UA_STATUSCODE_BADTIMEOUT);
    }
}

} // namespace

void answerPublishWithFault(UA_Server* server, const PendingPublish& request, UA_StatusCode status)
{
    // If the connection has closed, the request is dropped silently.
    if (Connection* c = findConnection(server, request.connectionId))
        sendServiceFault(server, *c, request.requestId, request.requestHandle, status);
}

MonitoredItem::~MonitoredItem()
{
    // The item owns its ReadValueId and every queued DataValue, and frees them here.
    UA_ReadValueId_clear(&itemToMonitor);
    for (UA_DataValue& v : queue)
        UA_DataValue_clear(&v);
}

Subscription::~Subscription()
{
    // Each retained message is a deep copy made in sendPublishResponse and is owned here.
    for (SentNotification& s : retransmission)
        UA_NotificationMessage_clear(&s.message);
}

void sampleItem(UA_Server* server, Session& session, MonitoredItem& item)
{
    // Disabled items are neither read nor compared, and lastSample stays as it was.
    if (item.mode == UA_MONITORINGMODE_DISABLED)
        return;
    UA_DataValue value;
    UA_DataValue_init(&value);
    readAttribute(server, &session, item.itemToMonitor, UA_TIMESTAMPSTORETURN_BOTH, &value);
    // What counts as a change depends on the trigger.
    Bytes key;
    // The change key is a byte string built by concatenation: the status (missing counts as Good),
    // then the variant unless the trigger is STATUS, then the source timestamp only for
    // STATUSVALUETIMESTAMP. Two samples count as equal when their encodings match byte for byte.
    const UA_StatusCode status = value.hasStatus ? value.status : UA_STATUSCODE_GOOD;
    encodeBinary(&status, &UA_TYPES[UA_TYPES_STATUSCODE], key);
    if (item.trigger != UA_DATACHANGETRIGGER_STATUS)
        encodeBinary(&value.value, &UA_TYPES[UA_TYPES_VARIANT], key);
    if (item.trigger == UA_DATACHANGETRIGGER_STATUSVALUETIMESTAMP)
        encodeBinary(&value.sourceTimestamp, &UA_TYPES[UA_TYPES_DATETIME], key);
    // The first sample is always queued, because hasLastSample is false until then.
    if (item.hasLastSample && key == item.lastSample) {
        UA_DataValue_clear(&value);
        return;
    }
    item.lastSample.swap(key);
    item.hasLastSample = true;
    // Timestamps are stripped after the key is built, so the trigger still sees the source
    // timestamp even when the client asked not to receive it.
    stripTimestamps(value, item.timestampsToReturn);
    item.queue.push_back(value);
    if (item.queue.size() > item.queueSize) {
        // Either the oldest goes, or the newest replaces the last queued one.
        auto victim = item.discardOldest ? item.queue.begin() : item.queue.end() - 2;
        UA_DataValue_clear(&*victim);
        item.queue.erase(victim);
    }
}

void deleteSubscription(UA_Server* server, Session& session, uint32_t subscriptionId)
{
    auto it = session.subscriptions.find(subscriptionId);
    if (it == session.subscriptions.end())
        return;
    // Keeps the server-wide totals in step with the items and the subscription that this erase
    // removes.
    server->monitoredItemCount -= it->second->items.size();
    server->subscriptionCount -= 1;
    session.subscriptions.erase(it);
}

void runSubscriptions(UA_Server* server, UA_DateTime now)
{
    for (auto& sessionPtr : server->sessions) {
        Session& session = *sessionPtr;
        std::vector<uint32_t> expired;
        // Items are sampled before the publish check in the same pass, so a value read on this
        // call can go out in this cycle's response.
        for (auto& entry : session.subscriptions) {
            Subscription& sub = *entry.second;
            for (auto& itemEntry : sub.items) {
                MonitoredItem& item = *itemEntry.second;
                if (now >= item.nextSample) {
                    sampleItem(server, session, item);
                    item.nextSample = advance(item.nextSample, item.samplingInterval, now);
                }
            }
            if (now >= sub.nextPublish) {
                if (!publishCycle(server, session, sub, now))
                    expired.push_back(sub.id);
                // The next publish time is advanced even when the subscription expired; it is
                // deleted just below.
                sub.nextPublish = advance(sub.nextPublish, sub.publishingInterval, now);
            }
        }
        // Deletion is deferred until the loop ends, because erasing from session.subscriptions
        // while iterating it would invalidate the loop's iterator.
        for (uint32_t id : expired) {
            UA_LOG_INFO(&server->config.logger, UA_LOGCATEGORY_SESSION, "Subscription %u timed out", id);
            deleteSubscription(server, session, id);
        }
        // Timeouts are checked after publishing, so a request that is due still gets a chance to
        // carry a notification before it is faulted.
        expirePublishRequests(server, session, now);
    }
}

UA_DateTime nextSubscriptionEvent(UA_Server* server)
{
    // Returns the earliest of each subscription's publish time, each enabled item's sample time
    // and each request deadline, capped at one hour from now. Disabled items are skipped because
    // sampleItem does nothing for them.
    UA_DateTime next = UA_DateTime_nowMonotonic() + kFarFuture;
    for (auto& session : server->sessions) {
        for (auto& entry : session->subscriptions) {
            next = std::min(next, entry.second->nextPublish);
            for (auto& item : entry.second->items) {
                if (item.second->mode != UA_MONITORINGMODE_DISABLED)
                    next = std::min(next, item.second->nextSample);
            }
        }
        for (const PendingPublish& p : session->publishRequests) {
            if (p.deadline)
                next = std::min(next, p.deadline);
        }
    }
    return next;
}

void answerPublishRequests(UA_Server* server, Session& session, UA_DateTime now)
{
    // Late subscriptions are served first, each at most once per request.
    for (auto& entry : session.subscriptions) {
        if (session.publishRequests.empty())
            return;
        Subscription& sub = *entry.second;
        // Subscriptions that are not late have nothing owed to them; they wait for their own
        // publishing cycle.
        if (!sub.late)
            continue;
        // The flag is cleared before sending, and sendPublishResponse sets it again if data is
        // still left over. If no request can be taken, the flag stays cleared.
        sub.late = false;
        sendPublishResponse(server, session, sub, hasNotifications(sub), now);
    }
}

} // namespace qopcua
