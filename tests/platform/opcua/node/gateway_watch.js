// Clients that watch the nodes of both stations' gateways: each node
// monitored, every notification it gets kept in its `seen` list.
"use strict";
const { AttributeIds, TimestampsToReturn, ClientSubscription, ClientMonitoredItem } = require("node-opcua-client");
const { makeClient } = require("./peer");

const same = (got, want) => Buffer.isBuffer(want) ? Buffer.isBuffer(got) && got.equals(want) : got === want;

// `nodes`: { on: "a" or "b", nodeId }, each given a fresh `seen` list.
async function watch(stations, nodes) {
    const clients = {};
    for (const on of ["a", "b"]) {
        const c = makeClient();
        await c.connect(`opc.tcp://localhost:${stations[on]}`);
        const s = await c.createSession();
        const sub = ClientSubscription.create(s, {
            requestedPublishingInterval: 100, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 20,
            publishingEnabled: true,
        });
        clients[on] = { c, s };
        for (const n of nodes.filter((x) => x.on === on)) {
            n.seen = [];
            const item = ClientMonitoredItem.create(sub, { nodeId: n.nodeId, attributeId: AttributeIds.Value },
                { samplingInterval: 50, queueSize: 10, discardOldest: true }, TimestampsToReturn.Both);
            item.on("changed", (dv) => n.seen.push(dv));
        }
    }
    return clients;
}

async function closeQuietly(clients) {
    for (const { c } of Object.values(clients)) {
        try {
            await c.disconnect();
        } catch (err) {
            // The server went away with its session.
        }
    }
}

module.exports = { same, watch, closeQuietly };
