// Clients that reconnect in a loop, in a process of their own: each loop
// connects its client (HEL, OPN, GetEndpoints) and disconnects it, again and
// again, as fast as it can. Run with --reconnect PORT LOOPS, it prints the
// connections tried so far five times a second until killed;
// startReconnecting runs it and reads that count.
"use strict";
const { spawn } = require("child_process");

async function reconnect(port, loops) {
    const { OPCUAClient, MessageSecurityMode, SecurityPolicy } = require("node-opcua-client");
    let connections = 0;
    setInterval(() => console.log(`CONNECTIONS ${connections}`), 200);
    const loop = async () => {
        const c = OPCUAClient.create({
            applicationName: "QuendrixReconnect", endpointMustExist: false,
            securityMode: MessageSecurityMode.None, securityPolicy: SecurityPolicy.None,
            connectionStrategy: { maxRetry: 0, initialDelay: 10, maxDelay: 20 },
        });
        for (;;) {
            ++connections;
            try {
                await c.connect(`opc.tcp://localhost:${port}`);
            } catch (err) {
                // Refused while every place holds a session: try again.
            }
            await c.disconnect().catch(() => {});
        }
    };
    await Promise.all(Array.from({ length: loops }, loop));
}

// The reconnecting process, once it has begun; its connection count so far
// and a way to stop it.
function startReconnecting(port, loops) {
    return new Promise((resolve, reject) => {
        const child = spawn(process.execPath, [...process.execArgv, __filename, "--reconnect", String(port),
            String(loops)], { stdio: ["ignore", "pipe", "inherit"] });
        let connections = 0;
        let started = false;
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`the reconnecting process exited (${code})`)));
        child.stdout.on("data", (chunk) => {
            for (const m of chunk.toString().matchAll(/^CONNECTIONS (\d+)$/gm))
                connections = Number(m[1]);
            if (!started && connections > 0) {
                started = true;
                child.removeAllListeners("exit");
                resolve({
                    connections: () => connections,
                    stop: () => new Promise((done) => { child.on("exit", done); child.kill("SIGKILL"); }),
                });
            }
        });
    });
}

if (require.main === module && process.argv[2] === "--reconnect") {
    reconnect(process.argv[3], Number(process.argv[4]))
        .catch((err) => { console.log(`FAILED ${err.message}`); process.exit(1); });
}

module.exports = { startReconnecting };
