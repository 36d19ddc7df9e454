// A test script's own node processes keep their clients' certificate stores
// where the script removes them: a child whose client made its store, killed
// with SIGKILL (which runs no exit handler, as the scripts stop their
// flooders and holders), leaves nothing once the script has ended. The script
// runs with a temporary folder of its own (TMPDIR), which must then be empty.
"use strict";
const { spawn, spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

if (process.argv[2] === "--child") {
    // Its client's first session makes the client's certificate store.
    const { makeClient } = require("./peer");
    const c = makeClient();
    c.connect(`opc.tcp://localhost:${process.argv[3]}`)
        .then(() => c.createSession())
        .then(() => console.log(`SESSION ${process.env.XDG_CONFIG_HOME}`),
            (err) => { console.log(`FAILED ${err.message}`); process.exit(1); });
    setInterval(() => {}, 1000);  // until killed
} else if (process.argv[2] === "--script") {
    const { startServer, check, run } = require("./peer");
    // The child once its client holds a session; its home and a way to kill it.
    const startChild = (port) => new Promise((resolve, reject) => {
        const child = spawn(process.execPath, [__filename, "--child", String(port)],
            { stdio: ["ignore", "pipe", "inherit"] });
        let out = "";
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`the child exited (${code}): ${out}`)));
        child.stdout.on("data", (chunk) => {
            out += chunk.toString();
            const m = /^SESSION (.*)$/m.exec(out);
            if (m) {
                child.removeAllListeners("exit");
                resolve({
                    home: m[1],
                    kill: () => new Promise((done) => { child.on("exit", done); child.kill("SIGKILL"); }),
                });
            }
        });
    });
    run(async () => {
        const server = await startServer();
        try {
            const child = await startChild(server.port);
            check(fs.existsSync(path.join(child.home, "node-opcua-default-nodejs", "PKI")),
                `the child's client keeps its certificate store in its home (${child.home})`);
            await child.kill();
            check(fs.existsSync(child.home), "the child, killed, left its home to the script");
        } finally {
            const code = await server.stop();
            check(code === 0, "server stopped cleanly");
        }
    });
} else {
    // What the script leaves, in a folder of its own: not a test's home of
    // the environment, wherever this runs.
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "opcua-client-homes-"));
    const env = { ...process.env, TMPDIR: tmp };
    delete env.QUENDRIX_OPCUA_CLIENT_HOME;
    const script = spawnSync(process.execPath, [__filename, "--script"], { env, stdio: "inherit", timeout: 120000 });
    const left = fs.readdirSync(tmp);
    fs.rmSync(tmp, { recursive: true, force: true });
    const passed = script.status === 0 && left.length === 0;
    if (left.length > 0)
        console.error(`left behind in the script's temporary folder: ${left.join(", ")}`);
    else if (script.status === 0)
        console.log("ok - nothing left in the script's temporary folder");
    console.log(passed ? "1 passed, 0 failed" : "0 passed, 1 failed");
    process.exit(passed ? 0 : 1);
}
