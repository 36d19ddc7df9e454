// A client that holds every secure channel of a server (policy None) and
// never creates a session, renewing its tokens, keeps nobody out: on the
// gateway with logins the operator, and on a server without logins another
// client, logs in and reads within 5 seconds, and the channels that made room
// for it are the idle client's oldest.
"use strict";
const { reexecForPkcs1 } = require("./pkcs1");
reexecForPkcs1();
const { OPCUAClient, MessageSecurityMode, SecurityPolicy } = require("node-opcua-client");
const { startServer, makeClient, check, run } = require("./peer");
const { makePki } = require("./pki");
const { operator, startStations, session, until, logInWithin5s } = require("./gateway_peer");

const kChannels = 40; // the servers' channel limit
const kTokenLifetime = 4000; // ms: renewed every 3 s

// Opens the channels one after the other, oldest first; resolves once each
// has renewed its token.
async function holdIdleChannels(url) {
    const held = [];
    for (let i = 0; i < kChannels; ++i) {
        const client = OPCUAClient.create({
            applicationName: "QuendrixIdleChannels", endpointMustExist: false,
            securityMode: MessageSecurityMode.None, securityPolicy: SecurityPolicy.None,
            defaultSecureTokenLifetime: kTokenLifetime,
            connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 200 },
        });
        const channel = { client, renewals: 0, closed: false };
        client.on("security_token_renewed", () => ++channel.renewals);
        client.on("close", () => { channel.closed = true; });
        await client.connect(url);
        held.push(channel);
    }
    const renewed = await until(async () => held, (h) => h.every((c) => c.renewals >= 1 || c.closed));
    check(renewed && held.every((c) => !c.closed),
        `${kChannels} idle channels open, each has renewed its token`);
    return held;
}

const cases = [
    {
        name: "gateway with logins: the operator",
        start: async (pki) => {
            const stations = await startStations(["--cert", pki.server.cert, "--key", pki.server.key,
                "--trust", pki.folders.trusted, "--user", "operator:s3cret"]);
            return { port: stations.a, stop: stations.stop };
        },
        logIn: (pki, port) => session(pki, port, SecurityPolicy.Basic256Sha256, MessageSecurityMode.SignAndEncrypt,
            operator),
    },
    {
        name: "server without logins: another client",
        start: () => startServer(),
        logIn: async (pki, port) => {
            const c = makeClient();
            await c.connect(`opc.tcp://localhost:${port}`);
            const s = await c.createSession();
            return { s, close: async () => { await s.close(); await c.disconnect(); } };
        },
    },
];

async function runCase(pki, tc) {
    const server = await tc.start(pki);
    let held = [];
    try {
        held = await holdIdleChannels(`opc.tcp://localhost:${server.port}`);
        const { opened, last } = await logInWithin5s(() => tc.logIn(pki, server.port));
        check(opened !== null, `${tc.name} logs in and reads within 5 seconds (${last || "first try"})`);
        await opened.close();
        await until(async () => held, (h) => h.some((c) => c.closed));
        const closed = held.filter((c) => c.closed).length;
        check(closed > 0 && held.every((c, i) => c.closed === (i < closed)),
            `${tc.name}: the ${closed} channel(s) closed for it are the idle client's oldest`);
    } finally {
        await Promise.all(held.filter((c) => !c.closed).map((c) => c.client.disconnect()));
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
