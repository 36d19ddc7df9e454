// An honest user behind a slow link gets in beside clients that crowd the
// places: on the gateway with encryption and a login, 36 anonymous sessions
// idle on the 40 places (the others are the users'), and another process
// reconnects 20 clients in a loop as fast as it can, so that newcomers
// always wait and handshakes hold their places as briefly as the server
// allows. The user connects through a proxy that holds everything 200 ms
// each way (a round trip of 400 ms at each stage of its handshake, some
// ten round trips in all with Basic256Sha256 SignAndEncrypt) and logs in
// and reads within 20 s in each of three windows.
"use strict";
const { reexecForPkcs1 } = require("./pkcs1");
reexecForPkcs1();
const { SecurityPolicy, MessageSecurityMode } = require("node-opcua-client");
const { holdAnonymous, check, run } = require("./peer");
const { makePki } = require("./pki");
const { operator, startStations, session, until, logInWithin } = require("./gateway_peer");
const { startReconnecting } = require("./reconnecting");
const { startDelayProxy } = require("./delay_proxy");

const kAnonymous = 40;
const kLoops = 20;
const kDelayMs = 200;
const kWindows = 3;
const kWindowMs = 20000;

run(async () => {
    const pki = makePki("urn:viziredu.server.application");
    const stations = await startStations(["--cert", pki.server.cert, "--key", pki.server.key,
        "--trust", pki.folders.trusted, "--user", "operator:s3cret"]);
    let held = null;
    let loops = null;
    let proxy = null;
    try {
        held = await holdAnonymous(stations.a, kAnonymous);
        check(held.opened === 36, `${held.opened} anonymous sessions idle`);
        loops = await startReconnecting(stations.a, kLoops);
        const from = loops.connections();
        check(await until(async () => loops.connections(), (n) => n >= from + 50),
            "the reconnecting clients run");
        proxy = await startDelayProxy(stations.a, kDelayMs);
        const results = [];
        for (let w = 0; w < kWindows; ++w) {
            const started = Date.now();
            const carried = proxy.connections();
            const r = await logInWithin(kWindowMs, () => session(pki, proxy.port, SecurityPolicy.Basic256Sha256,
                MessageSecurityMode.SignAndEncrypt, operator));
            r.ms = Date.now() - started;
            r.carried = proxy.connections() - carried;
            if (r.opened)
                await r.opened.close();
            results.push(r);
        }
        const shown = results.map((r) => `${r.opened ? "in" : "out"} after ${r.tries} tries, ${r.ms} ms, ` +
            `${r.carried} connections through the link`).join("; ");
        check(results.every((r) => r.opened && r.carried > 0),
            `the user behind the slow link logs in within ${kWindowMs / 1000} s in every window ` +
            `(${shown}; ${results.flatMap((r) => r.errors)[0] || "no failed try"})`);
    } finally {
        if (proxy)
            await proxy.stop();
        if (loops)
            await loops.stop();
        if (held)
            await held.release();
        const code = await stations.stop();
        pki.remove();
        check(code === 0, "stations stopped cleanly");
    }
}, 240000);
