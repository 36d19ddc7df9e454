// The OPC UA gateway of two stations on one simulated bus, from a real
// client: every policy and mode logs in with an encrypted password; a
// variable, a tag and a message written on station A's gateway are read back
// on B's; refused writes answer why; the bus arbiter methods answer;
// anonymous writes and wrong passwords are refused.
"use strict";
const { reexecForPkcs1 } = require("./pkcs1");
reexecForPkcs1();
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { OPCUAClient, MessageSecurityMode, SecurityPolicy, UserTokenType, AttributeIds, DataType } =
    require("node-opcua-client");
const { check, run } = require("./peer");
const { makePki } = require("./pki");

const operator = { type: UserTokenType.UserName, userName: "operator", password: "s3cret" };

function startStations(args) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "opcua-gateway-"));
    const bin = path.join(process.env.QUENDRIX_BIN_DIR || "", "opcua_gateway_station");
    return new Promise((resolve, reject) => {
        const child = spawn(bin, [dir, ...args], { stdio: ["ignore", "pipe", "inherit"] });
        let out = "";
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`stations exited early (${code})`)));
        child.stdout.on("data", (chunk) => {
            out += chunk.toString();
            const m = /PORTS (\d+) (\d+)/.exec(out);
            if (m) {
                child.removeAllListeners("exit");
                resolve({
                    a: Number(m[1]), b: Number(m[2]),
                    stop: () => new Promise((done) => {
                        child.on("exit", (code) => { fs.rmSync(dir, { recursive: true, force: true }); done(code); });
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

run(async () => {
    const pki = makePki("urn:viziredu.server.application");
    const stations = await startStations(["--cert", pki.server.cert, "--key", pki.server.key,
        "--trust", pki.folders.trusted, "--user", "operator:s3cret"]);
    try {
        const modes = [["Basic128Rsa15", SecurityPolicy.Basic128Rsa15], ["Basic256", SecurityPolicy.Basic256],
            ["Basic256Sha256", SecurityPolicy.Basic256Sha256]];
        let n = 0;
        for (const [name, policy] of modes) {
            for (const [modeName, mode] of [["Sign", MessageSecurityMode.Sign],
                ["SignAndEncrypt", MessageSecurityMode.SignAndEncrypt]]) {
                const a = await session(pki, stations.a, policy, mode, operator);
                const b = await session(pki, stations.b, policy, mode, operator);
                const value = Buffer.from([++n, 0x22, 0x33, 0x44]);
                const status = await a.s.write({ nodeId: "ns=1;i=20257", attributeId: AttributeIds.Value,
                    value: { value: { dataType: DataType.ByteString, value } } });
                check(status.isGood(), `${name} ${modeName}: variable 0x0101 written on A`);
                check(await until(() => b.s.read({ nodeId: "ns=1;i=20257", attributeId: AttributeIds.Value }),
                    (dv) => dv.value.value && dv.value.value.subarray(0, 4).equals(value)),
                `${name} ${modeName}: B reads it from the bus`);
                await a.close();
                await b.close();
            }
        }
        const a = await session(pki, stations.a, SecurityPolicy.Basic256Sha256, MessageSecurityMode.SignAndEncrypt,
            operator);
        const b = await session(pki, stations.b, SecurityPolicy.Basic256Sha256, MessageSecurityMode.SignAndEncrypt,
            operator);
        const tag = await a.s.write({ nodeId: "ns=1;i=30001", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.UInt16, value: 0xBEEF } } });
        check(tag.isGood(), "tag T.Word written on A");
        check(await until(() => b.s.read({ nodeId: "ns=1;i=30001", attributeId: AttributeIds.Value }),
            (dv) => dv.value.value === 0xBEEF), "tag T.Word read on B");
        const wrongType = await a.s.write({ nodeId: "ns=1;i=30001", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.Double, value: 1.5 } } });
        check(wrongType.name === "BadTypeMismatch", "a Double on a UInt16 tag is a type mismatch");
        const tooLong = await a.s.write({ nodeId: "ns=1;i=20257", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.ByteString, value: Buffer.alloc(127) } } });
        check(tooLong.name === "BadOutOfRange", "127 bytes do not fit a variable");
        const notWritable = await b.s.write({ nodeId: "ns=1;i=20257", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.ByteString, value: Buffer.from([1]) } } });
        check(notWritable.name === "BadNotWritable", "B's consumed variable is not writable");

        const text = Buffer.from("hello B");
        const sent = await a.s.write({ nodeId: "ns=1;s=0101hTo0102h", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.ByteString, value: text } } });
        check(sent.isGood(), "message written on A's emitted-message node");
        check(await until(() => b.s.read({ nodeId: "ns=1;s=0102hFrom0101h", attributeId: AttributeIds.Value }),
            (dv) => Buffer.isBuffer(dv.value.value) && dv.value.value.equals(text)), "B receives the message");

        for (const method of ["Toggle BA", "Stop BA", "Start BA"]) {
            const r = await a.s.call({ objectId: "ns=1;i=10003", methodId: `ns=1;s=${method}`, inputArguments: [] });
            check(r.statusCode.isGood(), `method "${method}" answers Good`);
        }
        await a.close();
        await b.close();

        const anon = await session(pki, stations.a, SecurityPolicy.None, MessageSecurityMode.None, undefined);
        const refused = await anon.s.write({ nodeId: "ns=1;i=20257", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.ByteString, value: Buffer.from([1]) } } });
        check(refused.name === "BadUserAccessDenied", "an anonymous write is refused");
        await anon.close();
        let wrong = false;
        try {
            const w = await session(pki, stations.a, SecurityPolicy.Basic256Sha256,
                MessageSecurityMode.SignAndEncrypt, { ...operator, password: "wrong" });
            await w.close();
        } catch (err) {
            wrong = true;
        }
        check(wrong, "a wrong password is refused");
    } finally {
        const code = await stations.stop();
        pki.remove();
        check(code === 0, "stations stopped cleanly");
    }
});
