// Clients that reconnect in a loop keep nobody out and cut nobody's
// handshake: with 39 sessions held on the gateway's 40 places and another
// process connecting and disconnecting as fast as it can on two clients, an
// anonymous client logs in and reads within 5 seconds in each of four
// windows, and none of its tries is closed for a newcomer.
"use strict";
const { spawn } = require("child_process");
const { OPCUAClient, MessageSecurityMode, SecurityPolicy } = require("node-opcua-client");

const kLoops = 2;

// The reconnecting process: each loop connects its client (HEL, OPN,
// GetEndpoints) and disconnects it, again and again; prints the connections
// tried so far five times a second, until killed.
async function reconnect(port) {
    let connections = 0;
    setInterval(() => console.log(`CONNECTIONS ${connections}`), 200);
    const loop = async () => {
        const c = OPCUAClient.create({
            applicationName: "QuendrixReconnect", endpointMustExist: false,
            securityMode: MessageSecurityMode.None, securityPolicy: SecurityPolicy.None,
            connectionStrategy: { maxRetry: 0, initialDelay: 10, maxDelay: 20 },
        });
        for (;;) {
            ++connections;
            try {
                await c.connect(`opc.tcp://localhost:${port}`);
            } catch (err) {
                // Refused while every place holds a session: try again.
            }
            await c.disconnect().catch(() => {});
        }
    };
    await Promise.all(Array.from({ length: kLoops }, loop));
}

if (process.argv[2] === "--reconnect") {
    reconnect(process.argv[3]).catch((err) => { console.log(`FAILED ${err.message}`); process.exit(1); });
} else {
    const { makeClient, check, run } = require("./peer");
    const { startStations, until, logInWithin5s } = require("./gateway_peer");

    const kHeld = 39; // one place of 40 left
    const kWindows = 4;

    // The reconnecting process, once it has begun; its connection count so
    // far and a way to stop it.
    const startReconnecting = (port) => new Promise((resolve, reject) => {
        const child = spawn(process.execPath, [...process.execArgv, __filename, "--reconnect", String(port)],
            { stdio: ["ignore", "pipe", "inherit"] });
        let connections = 0;
        let started = false;
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`the reconnecting process exited (${code})`)));
        child.stdout.on("data", (chunk) => {
            for (const m of chunk.toString().matchAll(/^CONNECTIONS (\d+)$/gm))
                connections = Number(m[1]);
            if (!started && connections > 0) {
                started = true;
                child.removeAllListeners("exit");
                resolve({
                    connections: () => connections,
                    stop: () => new Promise((done) => { child.on("exit", done); child.kill("SIGKILL"); }),
                });
            }
        });
    });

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
            loops = await startReconnecting(stations.a);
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
}
