// Clients of both stations' gateways when the stations' boards are lost
// (simboard killed under the running gateways) and brought back. While the
// boards are gone, no node that shows a station's data is Good, whichever
// way the data goes: the variables (consumed and produced) and the received
// message give their last data as UncertainLastUsableValue, the tags (read-
// only and writable) BadNoCommunication without a value, in subscriptions
// and in a read loop; the program hosting the gateways learns it from
// buskern_opcua_run_iterate (0x30101000). Once the boards are served again,
// the program closes its sessions and brings the stations and gateways up
// again on the same ports: new clients read Good values, the ones the
// program wrote after the bring-up, carried by the bus. Lost once more, the
// gateways are shut down while the boards are gone: the shutdown answers 0,
// and an iteration after it answers 0 and does nothing.
"use strict";
const { AttributeIds } = require("node-opcua-client");
const { check, run } = require("./peer");
const { same, watch, closeQuietly } = require("./gateway_watch");
const { startStations, until } = require("./gateway_peer");

// What the stations' program writes at its n-th bring-up (writeValues in
// opcua_gateway_station.cpp): 0x0101 = n 22 33 44 55 66 77 88, of which the
// tag T.Word is the first two bytes, most significant first, and the
// message "hello n" from A to B. B's 0x0102 is never written (4 zeros).
const variable = (n) => Buffer.from([n, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88]);
const nodes = [
    { name: "A's produced variable 0x0101", on: "a", nodeId: "ns=1;i=20257", lost: "UncertainLastUsableValue",
        good: variable },
    { name: "A's writable tag T.Word", on: "a", nodeId: "ns=1;i=30001", lost: "BadNoCommunication",
        good: (n) => (n << 8) | 0x22 },
    { name: "B's consumed variable 0x0101", on: "b", nodeId: "ns=1;i=20257", lost: "UncertainLastUsableValue",
        good: variable },
    { name: "B's read-only tag T.Word", on: "b", nodeId: "ns=1;i=30001", lost: "BadNoCommunication",
        good: (n) => (n << 8) | 0x22 },
    { name: "B's produced variable 0x0102", on: "b", nodeId: "ns=1;i=20258", lost: "UncertainLastUsableValue",
        good: () => Buffer.alloc(4) },
    { name: "B's received message from A", on: "b", nodeId: "ns=1;s=0102hFrom0101h", lost: "UncertainLastUsableValue",
        good: (n) => Buffer.from(`hello ${n}`) },
];

const shown = (dv) => `${dv.statusCode.name} ${dv.value.value === null ? "without a value" :
    Buffer.isBuffer(dv.value.value) ? dv.value.value.toString("hex") : dv.value.value}`;
// Lost: the status, and the last value for an Uncertain one, none for a Bad one.
const lostAsExpected = (n, dv, generation) => dv.statusCode.name === n.lost &&
    (n.lost.startsWith("Bad") ? dv.value.value === null : same(dv.value.value, n.good(generation)));
const count = (text, pattern) => (text.match(pattern) || []).length;

async function allGood(generation, when) {
    for (const n of nodes) {
        const good = await until(async () => n.seen, (seen) => seen.length > 0 &&
            seen[seen.length - 1].statusCode.name === "Good" && same(seen[seen.length - 1].value.value,
                n.good(generation)));
        check(good, `${n.name}: Good with its value ${when} (last: ${n.seen.length ? shown(n.seen[n.seen.length - 1]) :
            "nothing"})`);
    }
}

async function loseBoards(stations, generation) {
    const before = count(stations.output(), /BOARDS LOST/g);
    stations.loseBoards();
    check(await until(async () => stations.output(), (o) => count(o, /BOARDS LOST/g) > before), "simboard killed");
    for (const n of nodes) {
        const turned = await until(async () => n.seen, (seen) => seen.length > 0 &&
            lostAsExpected(n, seen[seen.length - 1], generation));
        check(turned, `${n.name}: ${n.lost} once the board is lost (last: ${shown(n.seen[n.seen.length - 1])})`);
    }
    for (const station of ["A", "B"]) {
        const told = new RegExp(`ITERATE ${station} 0x30101000`, "g");
        check(await until(async () => stations.output(), (o) => count(o, told) >= generation),
            `the program learns from ${station}'s iteration that its board is lost`);
    }
}

run(async () => {
    const stations = await startStations(["--simboard", "yes"]);
    let clients = {};
    try {
        clients = await watch(stations, nodes);
        await allGood(1, "while the boards run");

        await loseBoards(stations, 1);
        // A read loop says the same, for a second and a half, and the
        // notifications meanwhile never turn Good.
        for (let round = 0; round < 15; ++round) {
            for (const n of nodes) {
                const dv = await clients[n.on].s.read({ nodeId: n.nodeId, attributeId: AttributeIds.Value });
                check(lostAsExpected(n, dv, 1), `${n.name}: read ${round + 1} gives ${shown(dv)}`);
            }
            await new Promise((r) => setTimeout(r, 100));
        }
        const emitted = await clients.a.s.read({ nodeId: "ns=1;s=0101hTo0102h", attributeId: AttributeIds.Value });
        check(emitted.statusCode.name === "BadNotReadable", `A's emitted message stays unreadable (${shown(emitted)})`);
        for (const n of nodes) {
            const first = n.seen.findIndex((dv) => dv.statusCode.name === n.lost);
            const after = n.seen.slice(first).map(shown);
            check(after.every((t) => !t.startsWith("Good")), `${n.name}: never Good again (${after.join(", ")})`);
        }

        // The boards are served again: the program brings its gateways back
        // where they were, with the values it writes then.
        stations.bringBoardsBack();
        check(await until(async () => stations.output(), (o) => /GATEWAYS BACK/.test(o)),
            "the program brought its stations and gateways up again");
        await closeQuietly(clients);
        clients = await watch(stations, nodes);
        await allGood(2, "once the boards are back");

        // Lost again, and the gateways shut down while the boards are gone.
        await loseBoards(stations, 2);
    } finally {
        await closeQuietly(clients);
        const code = await stations.stop();
        check(code === 0, "stations stopped cleanly");
    }
    check(/SHUTDOWN 0x00000000 0x00000000 ITERATE 0x00000000 0x00000000 NEXT 65535/.test(stations.output()),
        "shut down while the boards are lost: 0, and an iteration after it does nothing and answers 0");
});
