// Clients that hold handshakes in progress as long as they may keep a
// newcomer waiting no longer than the server's bound: another process keeps
// 100 clients on the test server's 40 places, each asking for the endpoints
// twice a second and never creating a session, and connecting again at once
// when its connection is closed. A newcomer queues behind the 60 that wait;
// asking for the endpoints is no progress, so every place turns over within
// 2 s of the holder's opening its channel, and the newcomer has a place
// within 2 s x ceil(61 / 40) = 4 s and logs in and reads within 5 s, in
// each of three windows. (With 60 waiting for 40 places, the places seat
// the queue within 4 s at the full 2 s hold, so the hold is not shortened
// here; how it shortens behind longer queues is checked where the queue's
// length is set exactly, by the server's own test.)
"use strict";
const { spawn } = require("child_process");
const { OPCUAClient, MessageSecurityMode, SecurityPolicy } = require("node-opcua-client");

const kHolders = 100;
const kStepMs = 500;

// The holding process: each holder connects (HEL, OPN), then asks for the
// endpoints every half second until that fails, and starts again; prints
// how many hold an open channel and how many are connecting five times a
// second, until killed.
async function hold(port) {
    let open = 0;
    let connecting = 0;
    setInterval(() => console.log(`OPEN ${open} CONNECTING ${connecting}`), 200);
    const holder = async () => {
        for (;;) {
            const c = OPCUAClient.create({
                applicationName: "QuendrixHolder", endpointMustExist: false,
                securityMode: MessageSecurityMode.None, securityPolicy: SecurityPolicy.None,
                connectionStrategy: { maxRetry: 0, initialDelay: 10, maxDelay: 20 },
            });
            try {
                ++connecting;
                try {
                    await c.connect(`opc.tcp://localhost:${port}`);
                } finally {
                    --connecting;
                }
                ++open;
                try {
                    for (;;) {
                        await c.getEndpoints();
                        await new Promise((r) => setTimeout(r, kStepMs));
                    }
                } finally {
                    --open;
                }
            } catch (err) {
                // Closed to make room, or refused: connect again.
            }
            await c.disconnect().catch(() => {});
        }
    };
    await Promise.all(Array.from({ length: kHolders }, holder));
}

if (process.argv[2] === "--hold") {
    hold(process.argv[3]).catch((err) => { console.log(`FAILED ${err.message}`); process.exit(1); });
} else {
    const { startServer, makeClient, check, run } = require("./peer");
    const { until, logInWithin5s } = require("./gateway_peer");

    const kPlaces = 40;
    const kWindows = 3;

    // The holding process, once its holders fill every place; how many hold
    // a channel, how many are connecting, and a way to stop it.
    const startHolding = (port) => new Promise((resolve, reject) => {
        const child = spawn(process.execPath, [...process.execArgv, __filename, "--hold", String(port)],
            { stdio: ["ignore", "pipe", "inherit"] });
        let open = 0;
        let connecting = 0;
        let started = false;
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`the holding process exited (${code})`)));
        child.stdout.on("data", (chunk) => {
            for (const m of chunk.toString().matchAll(/^OPEN (\d+) CONNECTING (\d+)$/gm)) {
                open = Number(m[1]);
                connecting = Number(m[2]);
            }
            if (!started && open >= kPlaces) {
                started = true;
                child.removeAllListeners("exit");
                resolve({
                    open: () => open,
                    connecting: () => connecting,
                    stop: () => new Promise((done) => { child.on("exit", done); child.kill("SIGKILL"); }),
                });
            }
        });
    });

    const logIn = async (port) => {
        const c = makeClient();
        try {
            await c.connect(`opc.tcp://localhost:${port}`);
            const s = await c.createSession();
            return { s, close: async () => { await s.close(); await c.disconnect(); } };
        } catch (err) {
            await c.disconnect().catch(() => {});
            throw err;
        }
    };

    run(async () => {
        const server = await startServer();
        let holders = null;
        try {
            holders = await startHolding(server.port);
            check(holders.open() >= kPlaces, `the holders fill the ${kPlaces} places`);
            const results = [];
            for (let w = 0; w < kWindows; ++w) {
                const started = Date.now();
                const queued = holders.connecting();
                const r = await logInWithin5s(() => logIn(server.port));
                r.queued = queued;
                r.ms = Date.now() - started;
                if (r.opened)
                    await r.opened.close();
                results.push(r);
            }
            const shown = results.map((r) => `${r.opened ? `in after ${r.ms} ms` : `out (${r.last})`}` +
                ` with ${r.queued} holders connecting`).join(", ");
            check(results.every((r) => r.opened && r.ms <= 5000),
                `a newcomer logs in within 5 s in every window (${shown})`);
            check(await until(async () => holders.open(), (n) => n >= kPlaces - 1),
                "the holders hold the places again meanwhile");
        } finally {
            if (holders)
                await holders.stop();
            const code = await server.stop();
            check(code === 0, "server stopped cleanly");
        }
    });
}
