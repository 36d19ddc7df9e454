// A client subscribed to a station's values when the station's board is
// lost (simboard killed under the running gateway) is told so: the consumed
// variable turns to UncertainLastUsableValue with its last data, the
// read-only tag to BadNoCommunication without a value, reads say the same,
// and neither is Good again while the board is gone; before, both are Good
// with their values.
"use strict";
const { AttributeIds, TimestampsToReturn, ClientSubscription, ClientMonitoredItem } = require("node-opcua-client");
const { makeClient, check, run } = require("./peer");
const { startStations, until } = require("./gateway_peer");

const nodes = [
    { name: "consumed variable 0x0101", nodeId: "ns=1;i=20257", lost: "UncertainLastUsableValue", value: true },
    { name: "read-only tag T.Word", nodeId: "ns=1;i=30001", lost: "BadNoCommunication", value: false },
];

const shown = (dv) => `${dv.statusCode.name} ${dv.value.value === null ? "null" : "with a value"}`;

run(async () => {
    const stations = await startStations(["--simboard", "yes"]);
    const c = makeClient();
    try {
        await c.connect(`opc.tcp://localhost:${stations.b}`);
        const s = await c.createSession();
        const sub = ClientSubscription.create(s, {
            requestedPublishingInterval: 100, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 20,
            publishingEnabled: true,
        });
        for (const n of nodes) {
            n.seen = [];
            const item = ClientMonitoredItem.create(sub, { nodeId: n.nodeId, attributeId: AttributeIds.Value },
                { samplingInterval: 50, queueSize: 10, discardOldest: true }, TimestampsToReturn.Both);
            item.on("changed", (dv) => n.seen.push(dv));
        }
        for (const n of nodes) {
            check(await until(async () => n.seen, (seen) => seen.some((dv) => dv.statusCode.name === "Good" &&
                dv.value.value !== null)), `${n.name}: Good with a value while the board runs`);
        }

        stations.loseBoards();
        check(await until(async () => stations.output(), (o) => /BOARDS LOST/.test(o)), "simboard killed");
        for (const n of nodes) {
            const turned = await until(async () => n.seen, (seen) => seen.length > 0 &&
                seen[seen.length - 1].statusCode.name === n.lost);
            const last = n.seen[n.seen.length - 1];
            check(turned, `${n.name}: ${n.lost} once the board is lost (last: ${shown(last)})`);
            check((last.value.value !== null) === n.value &&
                (!n.value || (Buffer.isBuffer(last.value.value) && last.value.value.length === 8)),
                `${n.name}: ${n.value ? "its 8 bytes of last data" : "no value"}`);
        }
        // Reads say the same, and the samples meanwhile never turn Good.
        for (const n of nodes) {
            for (let i = 0; i < 3; ++i) {
                const dv = await s.read({ nodeId: n.nodeId, attributeId: AttributeIds.Value });
                check(dv.statusCode.name === n.lost, `${n.name}: a read gives ${shown(dv)}`);
            }
        }
        for (const n of nodes) {
            const first = n.seen.findIndex((dv) => dv.statusCode.name === n.lost);
            const after = n.seen.slice(first).map(shown);
            check(after.every((t) => !t.startsWith("Good")), `${n.name}: never Good again (${after.join(", ")})`);
        }
        await sub.terminate();
    } finally {
        await c.disconnect();
        const code = await stations.stop();
        check(code === 0, "stations stopped cleanly");
    }
});
