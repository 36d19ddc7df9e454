// Read throughput and memory of the C++ server against node-opcua, the same
// node-opcua client driving both in one run.
//
//   node bench/opcua/read_throughput.js [path/to/opcua_test_server] [seconds]
//
// For each server: 10,000 Int32 variables; values read per second with 1
// and with 100 nodes per Read request (sequential requests, one session);
// resident memory (VmRSS) of the server process after start-up and after
// the load, and with no extra variables for comparison.
"use strict";
const path = require("path");
const fs = require("fs");
const net = require("net");
const { spawn } = require("child_process");
const { createRequire } = require("module");
const peers = createRequire(path.join(__dirname, "../../tests/platform/opcua/node/package.json"));
const { OPCUAClient, MessageSecurityMode, SecurityPolicy, AttributeIds, StatusCodes } = peers("node-opcua-client");

const VARIABLES = 10000;
const binary = process.argv[2] || path.join(__dirname, "../../build/bin/opcua_test_server");
const seconds = Number(process.argv[3] || 5);

function freePort() {
    return new Promise((resolve) => {
        const s = net.createServer();
        s.listen(0, () => {
            const { port } = s.address();
            s.close(() => resolve(port));
        });
    });
}

function start(command, args) {
    return new Promise((resolve, reject) => {
        const child = spawn(command, args, { stdio: ["ignore", "pipe", "inherit"] });
        let out = "";
        child.on("error", reject);
        child.stdout.on("data", (d) => {
            out += d.toString();
            const m = /PORT (\d+)/.exec(out);
            if (m && !child.reported) {
                child.reported = true;
                resolve({ child, port: Number(m[1]) });
            }
        });
    });
}

function rssKiB(pid) {
    const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

async function stop(child) {
    await new Promise((done) => {
        child.on("exit", done);
        child.kill("SIGTERM");
    });
}

async function measureReads(session, perRequest) {
    const requests = [];
    for (let r = 0; r < 64; ++r) {
        const ids = [];
        for (let i = 0; i < perRequest; ++i)
            ids.push({ nodeId: `ns=1;i=${100000 + ((r * perRequest + i * 97) % VARIABLES)}`, attributeId: AttributeIds.Value });
        requests.push(ids);
    }
    // Warm-up, then as many requests as fit in the time.
    for (let r = 0; r < 50; ++r)
        await session.read(requests[r % 64]);
    let values = 0;
    let n = 0;
    const begin = process.hrtime.bigint();
    const end = begin + BigInt(seconds * 1e9);
    while (process.hrtime.bigint() < end) {
        const results = await session.read(requests[n++ % 64]);
        if (results.length !== perRequest || results[0].statusCode !== StatusCodes.Good)
            throw new Error("read failed");
        values += results.length;
    }
    const elapsed = Number(process.hrtime.bigint() - begin) / 1e9;
    return { valuesPerSecond: values / elapsed, requestsPerSecond: n / elapsed };
}

async function benchServer(name, launch) {
    const idle = await launch(0);
    await new Promise((r) => setTimeout(r, 500));
    const idleRss = rssKiB(idle.child.pid);
    await stop(idle.child);

    const { child, port } = await launch(VARIABLES);
    await new Promise((r) => setTimeout(r, 500));
    const startRss = rssKiB(child.pid);
    const client = OPCUAClient.create({
        endpointMustExist: false, securityMode: MessageSecurityMode.None, securityPolicy: SecurityPolicy.None,
        connectionStrategy: { maxRetry: 0 },
    });
    await client.connect(`opc.tcp://localhost:${port}`);
    const session = await client.createSession();
    const one = await measureReads(session, 1);
    const hundred = await measureReads(session, 100);
    const loadedRss = rssKiB(child.pid);
    await session.close();
    await client.disconnect();
    await stop(child);
    return { name, idleRss, startRss, loadedRss, one, hundred };
}

async function main() {
    const ours = await benchServer("quendrix C++", (count) =>
        start(binary, count ? ["--variables", String(count)] : []));
    const theirs = await benchServer("node-opcua", async (count) => {
        const port = await freePort();
        return start(process.execPath, [path.join(__dirname, "node_server.js"), "--port", String(port),
            "--variables", String(count)]);
    });
    const fmt = (x) => Math.round(x).toLocaleString("en-US");
    console.log(`Read throughput, ${VARIABLES} variables, ${seconds} s per figure, one node-opcua client session`);
    console.log("server        | values/s (1/req) | values/s (100/req) | RSS idle KiB | RSS 10k vars KiB | RSS after load KiB");
    for (const r of [ours, theirs]) {
        console.log(`${r.name.padEnd(13)} | ${fmt(r.one.valuesPerSecond).padStart(16)} | ${fmt(r.hundred.valuesPerSecond).padStart(18)} | ` +
            `${fmt(r.idleRss).padStart(12)} | ${fmt(r.startRss).padStart(16)} | ${fmt(r.loadedRss).padStart(18)}`);
    }
    process.exit(0);
}

main().catch((err) => {
    console.error(err);
    process.exit(1);
});
