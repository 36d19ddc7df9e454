// Clients of both stations' gateways while simboard, which serves both
// boards, is stopped (SIGSTOP: the links stay open, nothing answers), with
// 50 ms subscriptions on the stations' nodes, a consumed variable among
// them. Through the whole freeze (many times a request's own waits, a
// second to be taken and a second for its reply), every ServerState read of either server is
// answered within 2 s; the nodes that show a station's data turn not Good
// (the variables and the received message their last data as
// UncertainLastUsableValue, the tags BadNoCommunication without a value),
// in subscriptions and in reads, station A's too, although no client reads
// anything from A's board; the program hosting the gateways is told by
// buskern_opcua_run_iterate (0x30100009). Once simboard goes on (SIGCONT),
// every node is Good again with its value, and the iterations answer 0.
// The program's loop does nothing but iterate (--own-reads no), so that B's
// received-message node keeps what it showed before the freeze.
"use strict";
const { AttributeIds } = require("node-opcua-client");
const { check, run } = require("./peer");
const { same, watch, closeQuietly } = require("./gateway_watch");
const { startStations, until } = require("./gateway_peer");

// What the stations' program wrote at its bring-up (writeValues in
// opcua_gateway_station.cpp): 0x0101 = 01 22 33 44 55 66 77 88, of which the
// tag T.Word is the first two bytes.
const variable = Buffer.from([1, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88]);
const nodes = [
    { name: "B's consumed variable 0x0101", on: "b", nodeId: "ns=1;i=20257", frozen: "UncertainLastUsableValue",
        good: variable },
    { name: "B's read-only tag T.Word", on: "b", nodeId: "ns=1;i=30001", frozen: "BadNoCommunication", good: 0x0122 },
    // The program does not read its messages here: nothing received yet.
    { name: "B's received message from A", on: "b", nodeId: "ns=1;s=0102hFrom0101h",
        frozen: "UncertainLastUsableValue", good: Buffer.alloc(0) },
    { name: "A's produced variable 0x0101", on: "a", nodeId: "ns=1;i=20257", frozen: "UncertainLastUsableValue",
        good: variable },
    { name: "A's writable tag T.Word", on: "a", nodeId: "ns=1;i=30001", frozen: "BadNoCommunication", good: 0x0122 },
];
const serverState = { nodeId: "ns=0;i=2259", attributeId: AttributeIds.Value };
const kAnswerBound = 2000;
const kFreeze = 12000;

const shown = (dv) => dv ? `${dv.statusCode.name} ${dv.value.value === null ? "without a value" :
    Buffer.isBuffer(dv.value.value) ? dv.value.value.toString("hex") : dv.value.value}` : "nothing";
const isGood = (n, dv) => dv.statusCode.name === "Good" && same(dv.value.value, n.good);
// Frozen: the status, with the last value for an Uncertain one, none for a Bad one.
const isFrozen = (n, dv) => dv.statusCode.name === n.frozen &&
    (n.frozen.startsWith("Bad") ? dv.value.value === null : same(dv.value.value, n.good));
const last = (n) => n.seen[n.seen.length - 1];

async function allGood(when) {
    for (const n of nodes) {
        check(await until(async () => n.seen, (seen) => seen.length > 0 && isGood(n, last(n))),
            `${n.name}: Good with its value ${when} (last: ${shown(last(n))})`);
    }
}

// Reads the server state of both servers in turn for `ms`, timing each
// answer; the slowest, and what failed.
async function serverStateReads(clients, ms) {
    const end = Date.now() + ms;
    let slowest = 0;
    const failures = [];
    let reads = 0;
    while (Date.now() < end) {
        for (const on of ["a", "b"]) {
            const start = Date.now();
            try {
                const dv = await clients[on].s.read(serverState);
                if (dv.value.value !== 0)
                    failures.push(`${on}: ServerState ${shown(dv)}`);
            } catch (err) {
                failures.push(`${on}: ${err.message}`);
            }
            slowest = Math.max(slowest, Date.now() - start);
            ++reads;
        }
        await new Promise((r) => setTimeout(r, 50));
    }
    return { slowest, failures, reads };
}

run(async () => {
    const stations = await startStations(["--simboard", "yes", "--own-reads", "no"]);
    const simboard = Number(/SIMBOARD (\d+)/.exec(stations.output())[1]);
    // However the test ends, simboard goes on, so that the program ends it.
    const thaw = () => {
        try {
            process.kill(simboard, "SIGCONT");
        } catch (err) {
            // Already gone.
        }
    };
    process.on("exit", thaw);
    let clients = {};
    try {
        clients = await watch(stations, nodes);
        await allGood("before the freeze");
        const toldBefore = stations.output().length;

        for (const n of nodes)
            n.beforeFreeze = n.seen.length;
        process.kill(simboard, "SIGSTOP");
        const answers = await serverStateReads(clients, kFreeze);
        check(answers.failures.length === 0, `ServerState read during the freeze (${answers.failures.join("; ")})`);
        check(answers.slowest <= kAnswerBound,
            `every ServerState read answered within ${kAnswerBound} ms during the freeze (slowest ${answers.slowest} ` +
            `ms, ${answers.reads} reads)`);
        for (const n of nodes) {
            const during = n.seen.slice(n.beforeFreeze);
            const turned = during.findIndex((dv) => isFrozen(n, dv));
            check(turned >= 0 && during.slice(turned).every((dv) => isFrozen(n, dv)),
                `${n.name}: ${n.frozen} while the board does not answer, and nothing else after it ` +
                `(${during.map(shown).join(", ")})`);
            const dv = await clients[n.on].s.read({ nodeId: n.nodeId, attributeId: AttributeIds.Value });
            check(isFrozen(n, dv), `${n.name}: read as ${n.frozen} (${shown(dv)})`);
        }
        for (const station of ["A", "B"]) {
            check(new RegExp(`ITERATE ${station} 0x30100009`).test(stations.output().slice(toldBefore)),
                `the program learns from ${station}'s iterations that its board does not answer`);
        }
        const toldFrozen = stations.output().length;

        process.kill(simboard, "SIGCONT");
        await allGood("once the board answers again");
        for (const n of nodes) {
            const dv = await clients[n.on].s.read({ nodeId: n.nodeId, attributeId: AttributeIds.Value });
            check(isGood(n, dv), `${n.name}: read Good again (${shown(dv)})`);
        }
        for (const station of ["A", "B"]) {
            check(await until(async () => stations.output().slice(toldFrozen), (o) =>
                new RegExp(`ITERATE ${station} 0x00000000`).test(o)),
            `${station}'s iterations answer 0 again`);
        }
    } finally {
        thaw();
        await closeQuietly(clients);
        const code = await stations.stop();
        check(code === 0, "stations stopped cleanly");
    }
});
