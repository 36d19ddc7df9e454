// Clients that leave without closing cannot lock the others out: another
// process opens anonymous sessions with a one-hour time-out until the
// gateway refuses one, and is killed without closing any; an operator with
// a certificate and a password then logs in within seconds.
"use strict";
const { spawn } = require("child_process");
const { OPCUAClient, MessageSecurityMode, SecurityPolicy } = require("node-opcua-client");

const kAttempts = 150;

// The abandoning client: prints OPENED after each session, then REFUSED
// with the reason or DONE, and waits to be killed.
async function abandon(port, cert, key) {
    const c = OPCUAClient.create({
        applicationName: "QuendrixAbandon", applicationUri: "urn:quendrix:test-client",
        certificateFile: cert, privateKeyFile: key, endpointMustExist: false,
        securityMode: MessageSecurityMode.None, securityPolicy: SecurityPolicy.None,
        requestedSessionTimeout: 3600000, connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 200 },
    });
    await c.connect(`opc.tcp://localhost:${port}`);
    const held = [];
    for (let n = 0; n < kAttempts; ++n) {
        try {
            held.push(await c.createSession());
            console.log("OPENED");
        } catch (err) {
            console.log(`REFUSED ${err.message.replace(/\s+/g, " ")}`);
            return held;
        }
    }
    console.log("DONE");
    return held;
}

if (process.argv[2] === "--abandon") {
    abandon(process.argv[3], process.argv[4], process.argv[5]).then(
        (held) => setInterval(() => held.length, 1000),
        (err) => { console.log(`FAILED ${err.message}`); process.exit(1); });
} else {
    const { reexecForPkcs1 } = require("./pkcs1");
    reexecForPkcs1();
    const { check, run } = require("./peer");
    const { makePki } = require("./pki");
    const { operator, startStations, session } = require("./gateway_peer");

    // Runs the abandoning client until it has opened what it could; kills
    // it; what it printed.
    const abandonSessions = (port, pki) => new Promise((resolve, reject) => {
        const child = spawn(process.execPath, [...process.execArgv, __filename, "--abandon", String(port),
            pki.client.cert, pki.client.key], { stdio: ["ignore", "pipe", "inherit"] });
        let out = "";
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`the abandoning client exited (${code}): ${out}`)));
        child.stdout.on("data", (chunk) => {
            out += chunk.toString();
            if (/^(REFUSED.*|DONE)$/m.test(out)) {
                child.removeAllListeners("exit");
                child.on("exit", () => resolve(out));
                child.kill("SIGKILL");
            }
        });
    });

    run(async () => {
        const pki = makePki("urn:viziredu.server.application");
        const stations = await startStations(["--cert", pki.server.cert, "--key", pki.server.key,
            "--trust", pki.folders.trusted, "--user", "operator:s3cret"]);
        try {
            const out = await abandonSessions(stations.a, pki);
            const opened = (out.match(/^OPENED$/gm) || []).length;
            const refusal = (/^REFUSED (.*)$/m.exec(out) || [])[1] || "none";
            check(opened > 0, `the anonymous client opened sessions (${opened})`);
            check(refusal.includes("BadTooManySessions"),
                `the gateway refused the anonymous client's last session as too many (${refusal})`);

            const start = Date.now();
            let operatorSession = null;
            let last = "";
            while (!operatorSession && Date.now() - start < 5000) {
                try {
                    operatorSession = await session(pki, stations.a, SecurityPolicy.Basic256Sha256,
                        MessageSecurityMode.SignAndEncrypt, operator);
                } catch (err) {
                    last = err.message.replace(/\s+/g, " ");
                    await new Promise((r) => setTimeout(r, 200));
                }
            }
            check(operatorSession !== null,
                `the operator logs in within 5 seconds of the anonymous client's end (${last || "first try"})`);
            await operatorSession.close();
        } finally {
            const code = await stations.stop();
            pki.remove();
            check(code === 0, "stations stopped cleanly");
        }
    });
}
