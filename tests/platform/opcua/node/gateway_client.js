// The OPC UA gateway of two stations on one simulated bus, from a real
// client: every policy and mode logs in with an encrypted password; a
// variable, a tag and a message written on station A's gateway are read back
// on B's; refused writes answer why; the bus arbiter methods answer;
// anonymous writes, wrong passwords and unknown client certificates are
// refused.
"use strict";
const { reexecForPkcs1 } = require("./pkcs1");
reexecForPkcs1();
const { MessageSecurityMode, SecurityPolicy, AttributeIds, DataType } = require("node-opcua-client");
const { check, run } = require("./peer");
const { makePki } = require("./pki");
const { operator, startStations, session, until } = require("./gateway_peer");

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

        // Values beyond a tag's bit field, and a message beyond 256 bytes, are
        // refused and leave what was written before (field widths of
        // TwoStations.h: T.Nibble 4 bits unsigned, T.Small 12 bits signed,
        // T.Tiny 7 bits signed).
        const fields = [
            ["T.Nibble", 30002, DataType.Byte, 15, [16, 200]],
            ["T.Small", 30005, DataType.Int16, -2048, [2048, 30000, -2049]],
            ["T.Small", 30005, DataType.Int16, 2047, [-30000]],
            ["T.Tiny", 30014, DataType.Int32, -64, [64, 100, -65]],
            ["T.Tiny", 30014, DataType.Int32, 63, [-100]],
        ];
        for (const [name, id, dataType, fits, beyond] of fields) {
            const nodeId = `ns=1;i=${id}`;
            const good = await a.s.write({ nodeId, attributeId: AttributeIds.Value,
                value: { value: { dataType, value: fits } } });
            check(good.isGood(), `${name}: ${fits} fits its field (${good.name})`);
            for (const value of beyond) {
                const bad = await a.s.write({ nodeId, attributeId: AttributeIds.Value,
                    value: { value: { dataType, value } } });
                check(bad.name === "BadOutOfRange", `${name}: ${value} is refused as out of range (${bad.name})`);
            }
            const kept = await a.s.read({ nodeId, attributeId: AttributeIds.Value });
            check(kept.value.value === fits, `${name}: still ${fits} after the refusals (${kept.value.value})`);
        }
        const longMessage = await a.s.write({ nodeId: "ns=1;s=0101hTo0102h", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.ByteString, value: Buffer.alloc(300, 0x41) } } });
        check(longMessage.name === "BadOutOfRange", `a 300-byte message is refused (${longMessage.name})`);
        const fullMessage = await a.s.write({ nodeId: "ns=1;s=0101hTo0102h", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.ByteString, value: Buffer.alloc(256, 0x42) } } });
        check(fullMessage.isGood(), `a 256-byte message is sent (${fullMessage.name})`);
        check(await until(() => b.s.read({ nodeId: "ns=1;s=0102hFrom0101h", attributeId: AttributeIds.Value }),
            (dv) => Buffer.isBuffer(dv.value.value) && dv.value.value.equals(Buffer.alloc(256, 0x42))),
        "B receives the 256 bytes whole, and nothing of the refused message");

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
        // What each user may do is what the user access level and the
        // user-executable attribute say: the operator writes and calls,
        // an anonymous session only reads.
        const rights = async (s) => {
            const [all, user, exec] = await s.read([
                { nodeId: "ns=1;i=20257", attributeId: AttributeIds.AccessLevel },
                { nodeId: "ns=1;i=20257", attributeId: AttributeIds.UserAccessLevel },
                { nodeId: "ns=1;s=Start BA", attributeId: AttributeIds.UserExecutable },
            ]);
            return { all: all.value.value, user: user.value.value, exec: exec.value.value };
        };
        const operatorRights = await rights(a.s);
        check(operatorRights.all === 3 && operatorRights.user === 3 && operatorRights.exec === true,
            `the operator may read, write and call (${JSON.stringify(operatorRights)})`);
        await a.close();
        await b.close();

        const anon = await session(pki, stations.a, SecurityPolicy.None, MessageSecurityMode.None, undefined);
        const anonRights = await rights(anon.s);
        check(anonRights.all === 3 && anonRights.user === 1 && anonRights.exec === false,
            `an anonymous session is told it may only read (${JSON.stringify(anonRights)})`);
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
        const from = stations.output().length;
        let untrusted = false;
        try {
            const s = await session({ ...pki, client: pki.stranger }, stations.a, SecurityPolicy.Basic256Sha256,
                MessageSecurityMode.SignAndEncrypt, operator);
            await s.close();
        } catch (err) {
            untrusted = await until(async () => stations.output().slice(from), (text) =>
                text.includes("BadCertificateUntrusted"));
        }
        check(untrusted, "an unknown client certificate is refused");
    } finally {
        const code = await stations.stop();
        pki.remove();
        check(code === 0, "stations stopped cleanly");
    }
});
