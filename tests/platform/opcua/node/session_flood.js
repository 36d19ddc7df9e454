// Sessions created and never activated push out nobody's but their own:
// another process holds 4 anonymous clients, each with an activated
// session, that send CreateSession requests as fast as the server answers
// (8 at a time each) and never activate them. The user of the login,
// behind a link of 100 ms each way (a proxy), so that hundreds of sessions
// are created between its CreateSession and its ActivateSession, logs in
// and reads within 5 s in each of five windows, on the test server with
// --user.
"use strict";
const { spawn } = require("child_process");
// First: the client's certificate store goes where the peer puts it.
const { startServer, makeClient, check, run } = require("./peer");
const { CreateSessionRequest } = require("node-opcua-client");

const kFlooders = 4;
const kInFlight = 8;

// The flooding process: each flooder connects, activates an anonymous
// session, then keeps kInFlight CreateSession requests under way; prints
// the sessions created so far five times a second, until killed.
async function flood(port) {
    let created = 0;
    setInterval(() => console.log(`CREATED ${created}`), 200);
    // One after the other: the first makes the client's certificate, which
    // the others then find.
    const clients = [];
    for (let i = 0; i < kFlooders; ++i) {
        const c = makeClient();
        await c.connect(`opc.tcp://localhost:${port}`);
        await c.createSession();
        clients.push(c);
    }
    const createOne = (c) => new Promise((resolve) => {
        c.performMessageTransaction(new CreateSessionRequest({ requestedSessionTimeout: 60000 }),
            (err, response) => {
                if (!err && response.responseHeader.serviceResult.value === 0)
                    ++created;
                resolve(err);
            });
    });
    const lane = async (c) => {
        for (;;) {
            const err = await createOne(c);
            if (err && /No SecureChannel|Invalid client state/.test(err.message))
                throw err;
        }
    };
    await Promise.all(clients.flatMap((c) => Array.from({ length: kInFlight }, () => lane(c))));
}

if (process.argv[2] === "--flood") {
    flood(process.argv[3]).catch((err) => { console.log(`FAILED ${err.message}`); process.exit(1); });
} else {
    const { operator, logInWithin5s } = require("./gateway_peer");
    const { startDelayProxy } = require("./delay_proxy");

    const kSessions = 100;
    const kWindows = 5;
    const kDelayMs = 100;

    // The flooding process, once it has created sessions; the count so far
    // and a way to stop it.
    const startFlood = (port) => new Promise((resolve, reject) => {
        const child = spawn(process.execPath, [...process.execArgv, __filename, "--flood", String(port)],
            { stdio: ["ignore", "pipe", "inherit"] });
        let created = 0;
        let started = false;
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`the flooding process exited (${code})`)));
        child.stdout.on("data", (chunk) => {
            const text = chunk.toString();
            for (const m of text.matchAll(/^CREATED (\d+)$/gm))
                created = Number(m[1]);
            const failed = /^FAILED (.*)$/m.exec(text);
            if (failed)
                reject(new Error(`the flooding process failed: ${failed[1]}`));
            if (!started && created > 0) {
                started = true;
                child.removeAllListeners("exit");
                resolve({
                    created: () => created,
                    stop: () => new Promise((done) => { child.on("exit", done); child.kill("SIGKILL"); }),
                });
            }
        });
    });

    const logIn = async (port) => {
        const c = makeClient();
        try {
            await c.connect(`opc.tcp://127.0.0.1:${port}`);
            const s = await c.createSession(operator);
            return { s, close: async () => { await s.close(); await c.disconnect(); } };
        } catch (err) {
            await c.disconnect().catch(() => {});
            throw err;
        }
    };

    run(async () => {
        const server = await startServer(["--user", "operator:s3cret"]);
        let flooding = null;
        let proxy = null;
        try {
            // Once before the flood: the client makes its certificate at its
            // first session, which is no part of the windows.
            await (await logIn(server.port)).close();
            flooding = await startFlood(server.port);
            proxy = await startDelayProxy(server.port, kDelayMs);
            const before = flooding.created();
            const started = Date.now();
            const results = [];
            for (let w = 0; w < kWindows; ++w) {
                const begun = Date.now();
                const r = await logInWithin5s(() => logIn(proxy.port));
                r.ms = Date.now() - begun;
                if (r.opened)
                    await r.opened.close();
                results.push(r);
            }
            const created = flooding.created() - before;
            const rate = Math.round(created * 1000 / (Date.now() - started));
            const shown = results.map((r) => `${r.opened ? "in" : "out"} after ${r.tries} tries, ${r.ms} ms`)
                .join(", ");
            check(results.every((r) => r.opened),
                `the user logs in within 5 s in every window (${shown}; ${rate} sessions created a second ` +
                `beside it; ${results.flatMap((r) => r.errors)[0] || "no failed try"})`);
            check(created > kSessions, `the flood turned the ${kSessions} places over meanwhile (${created} created)`);
        } finally {
            if (proxy)
                await proxy.stop();
            if (flooding)
                await flooding.stop();
            const code = await server.stop();
            check(code === 0, "server stopped cleanly");
        }
    });
}
