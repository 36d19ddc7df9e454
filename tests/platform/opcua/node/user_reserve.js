// Anonymous clients that hold every connection they can keep the user of a
// login out of none: with a login configured and anonymous sessions allowed,
// 40 anonymous clients try to activate a session each and stay idle; of the
// 40 connections they get 36 (a tenth is the users'), the others are refused
// as too many sessions; the user then logs in and reads within 5 seconds in
// each of three windows. On the gateway with encryption, and on the test
// server with --user.
"use strict";
const { reexecForPkcs1 } = require("./pkcs1");
reexecForPkcs1();
const { SecurityPolicy, MessageSecurityMode } = require("node-opcua-client");
const { startServer, makeClient, check, run } = require("./peer");
const { makePki } = require("./pki");
const { operator, startStations, session, logInWithin5s } = require("./gateway_peer");

const kAnonymous = 40;
const kKept = 36; // 40 places less a tenth for the users
const kWindows = 3;

const cases = [
    {
        name: "gateway with encryption and a login",
        start: async (pki) => {
            const stations = await startStations(["--cert", pki.server.cert, "--key", pki.server.key,
                "--trust", pki.folders.trusted, "--user", "operator:s3cret"]);
            return { port: stations.a, stop: stations.stop };
        },
        logIn: (pki, port) => session(pki, port, SecurityPolicy.Basic256Sha256, MessageSecurityMode.SignAndEncrypt,
            operator),
    },
    {
        name: "test server with --user",
        start: () => startServer(["--user", "operator:s3cret"]),
        logIn: async (pki, port) => {
            const c = makeClient();
            await c.connect(`opc.tcp://localhost:${port}`);
            try {
                const s = await c.createSession(operator);
                return { s, close: async () => { await s.close(); await c.disconnect(); } };
            } catch (err) {
                await c.disconnect();
                throw err;
            }
        },
    },
];

// Each anonymous client connects and activates a session, one after the
// other; those refused keep their connection too, idle.
async function holdAnonymous(port) {
    const clients = [];
    const refusals = [];
    let opened = 0;
    for (let i = 0; i < kAnonymous; ++i) {
        const c = makeClient();
        clients.push(c);
        try {
            await c.connect(`opc.tcp://localhost:${port}`);
            await c.createSession();
            ++opened;
        } catch (err) {
            refusals.push(err.message.replace(/\s+/g, " "));
        }
    }
    return { clients, opened, refusals };
}

async function runCase(pki, tc) {
    const server = await tc.start(pki);
    let held = null;
    try {
        held = await holdAnonymous(server.port);
        const results = [];
        for (let w = 0; w < kWindows; ++w) {
            const started = Date.now();
            const r = await logInWithin5s(() => tc.logIn(pki, server.port));
            r.ms = Date.now() - started;
            if (r.opened)
                await r.opened.close();
            results.push(r);
        }
        const shown = results.map((r) => `${r.opened ? "in" : "out"} after ${r.tries} tries, ${r.ms} ms`).join(", ");
        check(results.every((r) => r.opened && r.ms <= 5000),
            `${tc.name}: the user logs in and reads within 5 s in every window (${shown}; ${results[0].last || "-"})`);
        check(held.opened === kKept && held.refusals.every((r) => /BadTooManySessions/.test(r)),
            `${tc.name}: ${held.opened} of ${kAnonymous} anonymous clients hold a session, the others are refused ` +
            `(${held.refusals[0] || "none"})`);
    } finally {
        if (held)
            await Promise.all(held.clients.map((c) => c.disconnect().catch(() => {})));
        const code = await server.stop();
        check(code === 0, `${tc.name}: server stopped cleanly`);
    }
}

run(async () => {
    const pki = makePki("urn:viziredu.server.application");
    try {
        for (const tc of cases)
            await runCase(pki, tc);
    } finally {
        pki.remove();
    }
});
