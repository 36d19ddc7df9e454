// Writes on a board that stops answering (simboard, which serves both
// stations' boards, stopped with SIGSTOP), under a program whose loop
// iterates both gateways and writes B's own variable every 100 ms.
// In each round a client writes A's produced variable 0x0101 a little into
// the freeze. Through the freeze every ServerState read and every read of
// B's consumed 0x0101 is answered within 2 s, the write within about a
// second (the board's second to take a request, or to answer one). A write
// answered with a definite failure never reaches B, even after the board
// goes on; one answered BadTimeout (outcome unknown) may. Whatever the
// answers, A's node is never Good with a value that B does not receive.
// Once the board answers, a write goes through and both nodes show it; the
// program's loop never took more than 2 s a turn.
"use strict";
const { reexecForPkcs1 } = require("./pkcs1");
reexecForPkcs1();
const { MessageSecurityMode, SecurityPolicy, AttributeIds, DataType, VariantArrayType, TimestampsToReturn,
    ClientSubscription, ClientMonitoredItem } = require("node-opcua-client");
const { check, run } = require("./peer");
const { makePki } = require("./pki");
const { operator, startStations, session, until } = require("./gateway_peer");

const level = "ns=1;i=20257"; // 0x0101: produced by A, consumed by B
const serverState = { nodeId: "ns=0;i=2259", attributeId: AttributeIds.Value };
const kAnswerBound = 2000;
const kWriteBound = 1500;
// How far into the freeze the client writes, and how long the freeze lasts
// (the first one longer than a request's old wait of five seconds, twice).
const rounds = [
    { writeAfter: 50, freeze: 11000 },
    { writeAfter: 400, freeze: 3000 },
    { writeAfter: 900, freeze: 3000 },
];
const bytes = (first) => Buffer.from([first, 1, 2, 3, 4, 5, 6, 7]);
const hex = (v) => (Buffer.isBuffer(v) ? v.toString("hex") : `${v}`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every notification of the node, kept in `seen`.
function monitor(s, nodeId) {
    const seen = [];
    const sub = ClientSubscription.create(s, {
        requestedPublishingInterval: 100, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 20,
        publishingEnabled: true,
    });
    const item = ClientMonitoredItem.create(sub, { nodeId, attributeId: AttributeIds.Value },
        { samplingInterval: 50, queueSize: 100, discardOldest: true }, TimestampsToReturn.Both);
    item.on("changed", (dv) => seen.push(dv));
    return seen;
}

const goodValues = (seen) => seen.filter((dv) => dv.statusCode.name === "Good").map((dv) => hex(dv.value.value));

// Reads B's ServerState and consumed variable, and A's ServerState, in turn
// for `ms`; the slowest answer and what failed.
async function timedReads(a, b, ms) {
    const end = Date.now() + ms;
    let slowest = 0;
    const failures = [];
    while (Date.now() < end) {
        for (const [what, s, node] of [["A state", a, serverState], ["B state", b, serverState],
            ["B 0x0101", b, { nodeId: level, attributeId: AttributeIds.Value }]]) {
            const start = Date.now();
            try {
                await s.read(node);
            } catch (err) {
                failures.push(`${what}: ${err.message}`);
            }
            slowest = Math.max(slowest, Date.now() - start);
        }
        await sleep(50);
    }
    return { slowest, failures };
}

run(async () => {
    const pki = makePki("urn:viziredu.server.application");
    const stations = await startStations(["--cert", pki.server.cert, "--key", pki.server.key,
        "--trust", pki.folders.trusted, "--user", "operator:s3cret", "--simboard", "yes", "--own-writes", "yes"]);
    const simboard = Number(/SIMBOARD (\d+)/.exec(stations.output())[1]);
    const thaw = () => {
        try {
            process.kill(simboard, "SIGCONT");
        } catch (err) {
            // Already gone.
        }
    };
    process.on("exit", thaw);
    try {
        const open = (port) => session(pki, port, SecurityPolicy.Basic256Sha256, MessageSecurityMode.SignAndEncrypt,
            operator);
        const a = await open(stations.a);
        const b = await open(stations.b);
        const write = (value) => a.s.write({ nodeId: level, attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.ByteString, arrayType: VariantArrayType.Scalar, value } } });
        const onA = monitor(a.s, level);
        const onB = monitor(b.s, level);
        const bReceives = (value) => until(async () => goodValues(onB), (v) => v.includes(hex(value)));
        // What the program wrote at its bring-up (writeValues in opcua_gateway_station.cpp).
        const first = Buffer.from([1, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88]);
        check(await bReceives(first), "B receives what the program wrote before the rounds");

        for (const [i, round] of rounds.entries()) {
            const value = bytes(0xA0 + i);
            const settle = bytes(0xB0 + i);
            process.kill(simboard, "SIGSTOP");
            await sleep(round.writeAfter);
            const start = Date.now();
            const status = (await write(value)).name;
            const took = Date.now() - start;
            check(took <= kWriteBound, `round ${i}: the write ${round.writeAfter} ms into the freeze answered ` +
                `within ${kWriteBound} ms (${took} ms, ${status})`);
            check(["BadCommunicationError", "BadTimeout"].includes(status),
                `round ${i}: a write the board cannot answer is not Good (${status})`);
            const reads = await timedReads(a.s, b.s, Math.max(0, round.freeze - round.writeAfter - took));
            check(reads.failures.length === 0, `round ${i}: reads during the freeze (${reads.failures.join("; ")})`);
            check(reads.slowest <= kAnswerBound,
                `round ${i}: every read answered within ${kAnswerBound} ms during the freeze (slowest ` +
                `${reads.slowest} ms)`);
            thaw();

            // The board answers again: a write goes through, and B receives it.
            check(await until(async () => (await write(settle)).name, (s) => s === "Good"),
                `round ${i}: a write goes through once the board answers`);
            check(await bReceives(settle), `round ${i}: B receives the write made after the thaw`);
            const received = goodValues(onB);
            const reached = received.includes(hex(value));
            if (status === "BadCommunicationError")
                check(!reached, `round ${i}: a write answered as failed never reaches B (${received.join(", ")})`);
            else
                console.log(`# round ${i}: the write of unknown outcome ${reached ? "reached" : "did not reach"} B`);
        }

        const received = new Set(goodValues(onB));
        const shownGood = goodValues(onA);
        const strays = shownGood.filter((v) => !received.has(v));
        check(strays.length === 0, `A's node is never Good with a value B does not receive (${strays.join(", ")})`);
        check(shownGood[shownGood.length - 1] === hex(bytes(0xB0 + rounds.length - 1)),
            `A's node ends Good with the last value written (${shownGood[shownGood.length - 1]})`);
        await a.close();
        await b.close();
    } finally {
        thaw();
        const code = await stations.stop();
        pki.remove();
        check(code === 0, "stations stopped cleanly");
        const slowest = /SLOWEST PASS (\d+)/.exec(stations.output());
        check(slowest && Number(slowest[1]) <= kAnswerBound,
            `every turn of the program's loop within ${kAnswerBound} ms (${slowest && slowest[1]} ms)`);
    }
});
