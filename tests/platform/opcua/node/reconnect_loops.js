// Clients that reconnect in a loop keep nobody out and cut nobody's
// handshake: with 39 sessions held on the gateway's 40 places and another
// process connecting and disconnecting as fast as it can on two clients, an
// anonymous client logs in and reads within 5 seconds in each of four
// windows, and none of its tries is closed for a newcomer.
"use strict";
const { makeClient, check, run } = require("./peer");
const { startStations, until, logInWithin5s } = require("./gateway_peer");
const { startReconnecting } = require("./reconnecting");

const kLoops = 2;
const kHeld = 39; // one place of 40 left
const kWindows = 4;

const logIn = async (port) => {
    const c = makeClient();
    await c.connect(`opc.tcp://localhost:${port}`);
    const s = await c.createSession();
    return { s, close: async () => { await s.close(); await c.disconnect(); } };
};

run(async () => {
    const stations = await startStations([]);
    const held = [];
    let loops = null;
    try {
        for (let i = 0; i < kHeld; ++i)
            held.push(await logIn(stations.a));
        check(held.length === kHeld, `${kHeld} sessions held`);
        loops = await startReconnecting(stations.a, kLoops);
        // Past their start, the reconnecting clients run at full speed:
        // their rate alone, then beside the client's windows (where they
        // wait while the client holds the last place).
        const from = loops.connections();
        const since = Date.now();
        const running = await until(async () => loops.connections(), (n) => n >= from + 50);
        const alone = Math.round((loops.connections() - from) * 1000 / (Date.now() - since));
        check(running, `the reconnecting clients run (${alone} connections a second)`);
        const before = loops.connections();
        const started = Date.now();
        const results = [];
        for (let w = 0; w < kWindows; ++w) {
            const r = await logInWithin5s(() => logIn(stations.a));
            if (r.opened)
                await r.opened.close();
            results.push(r);
        }
        const rate = Math.round((loops.connections() - before) * 1000 / (Date.now() - started));
        const shown = results.map((r) => `${r.opened ? "in" : "out"} after ${r.tries} tries`).join(", ");
        check(results.every((r) => r.opened),
            `the client logs in within 5 s in every window (${shown}; about ${rate} connections a second beside it)`);
        const cut = results.flatMap((r) => r.errors).filter((e) => /Closed for a new connection/.test(e));
        check(cut.length === 0, `no try is closed for a newcomer (${cut[0] || "none"})`);
        check(await until(async () => loops.connections(), (n) => n > before),
            "the reconnecting clients went on meanwhile");
    } finally {
        if (loops)
            await loops.stop();
        await Promise.all(held.map((h) => h.close().catch(() => {})));
        const code = await stations.stop();
        check(code === 0, "stations stopped cleanly");
    }
});
