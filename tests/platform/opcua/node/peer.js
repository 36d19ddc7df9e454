// Shared helpers of the real-client tests: start the C++ test server on a
// free port and connect node-opcua clients to it.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

// The client keeps its certificate store under the configuration folder:
// one of its own per test run, so that parallel runs share nothing. A
// script's own node processes (flooders, holders) make theirs inside their
// parent's, which the parent removes with its own: a child killed with
// SIGKILL never runs its exit handler.
const parentHome = process.env.QUENDRIX_OPCUA_CLIENT_HOME;
const configHome = fs.mkdtempSync(parentHome ? path.join(parentHome, "child-")
                                              : path.join(os.tmpdir(), "opcua-client-"));
process.env.QUENDRIX_OPCUA_CLIENT_HOME = configHome;
process.env.XDG_CONFIG_HOME = configHome;
process.on("exit", () => fs.rmSync(configHome, { recursive: true, force: true }));

const { OPCUAClient, MessageSecurityMode, SecurityPolicy } = require("node-opcua-client");

function serverBinary() {
    const dir = process.env.QUENDRIX_BIN_DIR || path.join(__dirname, "../../../../build/bin");
    return path.join(dir, "opcua_test_server");
}

// Resolves with { port, stop } once the server printed its port.
function startServer(args = [], binary = serverBinary()) {
    return new Promise((resolve, reject) => {
        const child = spawn(binary, args, { stdio: ["ignore", "pipe", "inherit"] });
        let out = "";
        const timer = setTimeout(() => reject(new Error("server did not report its port")), 20000);
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`server exited early (${code})`)));
        child.stdout.on("data", (chunk) => {
            out += chunk.toString();
            const m = /PORT (\d+)/.exec(out);
            if (m) {
                clearTimeout(timer);
                child.removeAllListeners("exit");
                resolve({
                    port: Number(m[1]),
                    output: () => out,
                    pid: child.pid,
                    stop: () => new Promise((done) => {
                        child.on("exit", (code) => done(code));
                        child.kill("SIGTERM");
                    }),
                });
            }
        });
    });
}

function makeClient() {
    return OPCUAClient.create({
        applicationName: "QuendrixTestClient",
        endpointMustExist: false,
        securityMode: MessageSecurityMode.None,
        securityPolicy: SecurityPolicy.None,
        connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 200 },
        requestedSessionTimeout: 60000,
    });
}

// Anonymous clients that each connect and activate a session, one after
// the other, and stay idle; those refused keep their connection too. The
// clients, how many hold a session, and the refusals' texts.
async function holdAnonymous(port, count) {
    const clients = [];
    const refusals = [];
    let opened = 0;
    for (let i = 0; i < count; ++i) {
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
    const release = () => Promise.all(clients.map((c) => c.disconnect().catch(() => {})));
    return { clients, opened, refusals, release };
}

function check(condition, what) {
    if (!condition)
        throw new Error(`check failed: ${what}`);
    console.log(`ok - ${what}`);
}

// Runs main; prints the outcome and sets the exit code for ctest. Gives up
// after watchdogMs (under ctest's own bound of 300 s).
function run(main, watchdogMs = 120000) {
    const watchdog = setTimeout(() => {
        console.error("timed out");
        process.exit(1);
    }, watchdogMs);
    main().then(() => {
        clearTimeout(watchdog);
        console.log("1 passed, 0 failed");
        process.exit(0);
    }, (err) => {
        clearTimeout(watchdog);
        console.error(err && err.stack ? err.stack : err);
        console.log("0 passed, 1 failed");
        process.exit(1);
    });
}

module.exports = { startServer, makeClient, holdAnonymous, check, run, serverBinary };
