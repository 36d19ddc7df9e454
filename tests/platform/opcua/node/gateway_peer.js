// The gateway's side of the real-client tests: two stations on one simulated
// bus, each published by its gateway (opcua_gateway_station), and sessions on
// them.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { OPCUAClient, UserTokenType, AttributeIds } = require("node-opcua-client");

const operator = { type: UserTokenType.UserName, userName: "operator", password: "s3cret" };

function startStations(args) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "opcua-gateway-"));
    const bin = path.join(process.env.QUENDRIX_BIN_DIR || "", "opcua_gateway_station");
    return new Promise((resolve, reject) => {
        const child = spawn(bin, [dir, ...args], { stdio: ["ignore", "pipe", "inherit"] });
        let out = "";
        let started = false;
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`stations exited early (${code})`)));
        child.stdout.on("data", (chunk) => {
            out += chunk.toString();
            const m = started ? null : /PORTS (\d+) (\d+)/.exec(out);
            if (m) {
                started = true;
                child.removeAllListeners("exit");
                // An end before stop() is kept, so that stop() reports it.
                let ended = null;
                child.on("exit", (code, signal) => { ended = code === null ? signal : code; });
                resolve({
                    a: Number(m[1]), b: Number(m[2]), output: () => out,
                    // With --simboard yes: kills simboard under the gateways;
                    // serves the boards again and brings the gateways back.
                    loseBoards: () => child.kill("SIGUSR1"),
                    bringBoardsBack: () => child.kill("SIGUSR2"),
                    stop: () => new Promise((done) => {
                        const end = (code) => { fs.rmSync(dir, { recursive: true, force: true }); done(code); };
                        if (ended !== null)
                            return end(ended);
                        child.on("exit", (code, signal) => end(code === null ? signal : code));
                        child.kill("SIGTERM");
                    }),
                });
            }
        });
    });
}

function client(pki, securityPolicy, securityMode) {
    return OPCUAClient.create({
        applicationName: "QuendrixGatewayTest", applicationUri: "urn:quendrix:test-client",
        certificateFile: pki.client.cert, privateKeyFile: pki.client.key,
        securityMode, securityPolicy, endpointMustExist: false,
        connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 200 },
    });
}

async function session(pki, port, policy, mode, identity) {
    const c = client(pki, policy, mode);
    await c.connect(`opc.tcp://localhost:${port}`);
    const s = await c.createSession(identity);
    return { c, s, close: async () => { await s.close(); await c.disconnect(); } };
}

async function until(read, accept) {
    for (let waited = 0; waited < 20000; waited += 20) {
        if (accept(await read()))
            return true;
        await new Promise((r) => setTimeout(r, 20));
    }
    return false;
}

// Tries to log in and read the server state for this long, 200 ms between
// tries: the session, or null; the last error; the tries and every error.
async function logInWithin(ms, logIn) {
    const start = Date.now();
    let last = "";
    const errors = [];
    let tries = 0;
    while (Date.now() - start < ms) {
        ++tries;
        try {
            const opened = await logIn();
            const state = await opened.s.read({ nodeId: "ns=0;i=2259", attributeId: AttributeIds.Value });
            if (state.value.value === 0)
                return { opened, last, tries, errors };
            await opened.close();
            last = `ServerStatus.State ${state.value.value}`;
        } catch (err) {
            last = err.message.replace(/\s+/g, " ");
        }
        errors.push(last);
        await new Promise((r) => setTimeout(r, 200));
    }
    return { opened: null, last, tries, errors };
}

const logInWithin5s = (logIn) => logInWithin(5000, logIn);

module.exports = { operator, startStations, client, session, until, logInWithin, logInWithin5s };
