// Anonymous clients that hold every connection they can keep the user of a
// login out of none: with a login configured and anonymous sessions allowed,
// 40 anonymous clients try to activate a session each and stay idle; of the
// 40 connections they get 36 (a tenth is the users'), the others are refused
// as too many sessions; the user then logs in and reads within 5 seconds in
// each of three windows. On the gateway with encryption, and on the test
// server with --user. Where no user can log in (the gateway with a login but
// no encryption), nothing is kept for users: all 40 get in.
"use strict";
const { reexecForPkcs1 } = require("./pkcs1");
reexecForPkcs1();
const { SecurityPolicy, MessageSecurityMode } = require("node-opcua-client");
const { startServer, makeClient, holdAnonymous, check, run } = require("./peer");
const { makePki } = require("./pki");
const { operator, startStations, session, logInWithin5s } = require("./gateway_peer");

const kAnonymous = 40;
const kWindows = 3;

const cases = [
    {
        name: "gateway with encryption and a login",
        admitted: 36, // 40 places less a tenth for the users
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
        admitted: 36,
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
    {
        name: "gateway with a login but no encryption (no user can log in)",
        admitted: kAnonymous,
        start: async () => {
            const stations = await startStations(["--user", "operator:s3cret"]);
            return { port: stations.a, stop: stations.stop };
        },
        logIn: null,
    },
];

async function runCase(pki, tc) {
    const server = await tc.start(pki);
    let held = null;
    try {
        held = await holdAnonymous(server.port, kAnonymous);
        const results = [];
        for (let w = 0; tc.logIn && w < kWindows; ++w) {
            const started = Date.now();
            const r = await logInWithin5s(() => tc.logIn(pki, server.port));
            r.ms = Date.now() - started;
            if (r.opened)
                await r.opened.close();
            results.push(r);
        }
        if (tc.logIn) {
            const shown = results.map((r) => `${r.opened ? "in" : "out"} after ${r.tries} tries, ${r.ms} ms`)
                .join(", ");
            check(results.every((r) => r.opened && r.ms <= 5000),
                `${tc.name}: the user logs in and reads within 5 s in every window (${shown}; ` +
                `${results[0].last || "-"})`);
        }
        check(held.opened === tc.admitted && held.refusals.every((r) => /BadTooManySessions/.test(r)),
            `${tc.name}: ${held.opened} of ${kAnonymous} anonymous clients hold a session, the others are refused ` +
            `(${held.refusals[0] || "none"})`);
    } finally {
        if (held)
            await held.release();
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
