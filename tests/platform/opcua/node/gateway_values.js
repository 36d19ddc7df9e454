// What the gateway lets through to the bus is what the client wrote, or it
// answers BadOutOfRange: a value longer than its variable, and a tag value
// its narrow field cannot hold once put in the tag's byte order (most
// significant byte first reverses the bytes before the field takes its low
// bits). Each tag is read back on both stations.
"use strict";
const { reexecForPkcs1 } = require("./pkcs1");
reexecForPkcs1();
const { MessageSecurityMode, SecurityPolicy, AttributeIds, DataType, VariantArrayType } =
    require("node-opcua-client");
const { check, run } = require("./peer");
const { makePki } = require("./pki");
const { operator, startStations, session, until } = require("./gateway_peer");

// Narrow tags of variable 0x0101 that opcua_gateway_station adds with
// --narrow-tags, all from bit 0: [tag id, width] by type, most significant
// byte first (BE) and as the host holds them (LE). "fits" reaches the bus
// whole; "beyond" does not. The values are chosen so that each byte order
// accepts the value the other refuses: 0x0123 in a 12-bit UInt16 field is
// 0x123 as the host holds it, but 0x2301 once its bytes are reversed.
// 64-bit values as node-opcua holds them: [high 32 bits, low 32 bits].
const u64 = (hi, lo) => [hi >>> 0, lo >>> 0];
const tiny = 2 ** -142;   // Float bit pattern 0x00000080
const tinier = 2 ** -1067; // Double bit pattern 0x0000000000000080
const cases = [
    ["UInt8 4 bits BE", 41, DataType.Byte, 9, 31],
    ["UInt8 4 bits LE", 42, DataType.Byte, 9, 31],
    ["Int8 4 bits BE", 43, DataType.SByte, -8, 8],
    ["Int8 4 bits LE", 44, DataType.SByte, -8, 8],
    ["UInt16 12 bits BE", 45, DataType.UInt16, 0x2301, 0x0123],
    ["UInt16 12 bits LE", 46, DataType.UInt16, 0x0123, 0x2301],
    ["Int16 12 bits BE", 47, DataType.Int16, -3841 /* 0xF0FF */, 0x0123],
    ["Int16 12 bits LE", 48, DataType.Int16, 0x0123, -3841],
    ["UInt32 20 bits BE", 49, DataType.UInt32, 0x45230100, 0x00012345],
    ["UInt32 20 bits LE", 50, DataType.UInt32, 0x00012345, 0x45230100],
    ["Int32 20 bits BE", 51, DataType.Int32, 0x45230100, 0x00012345],
    ["Int32 20 bits LE", 52, DataType.Int32, 0x00012345, 0x45230100],
    ["UInt64 40 bits BE", 53, DataType.UInt64, u64(0x9A785634, 0x12000000), u64(0x12, 0x3456789A)],
    ["UInt64 40 bits LE", 54, DataType.UInt64, u64(0x12, 0x3456789A), u64(0x9A785634, 0x12000000)],
    ["Int64 40 bits BE", 55, DataType.Int64, u64(0x9A785634, 0x12000000), u64(0x12, 0x3456789A)],
    ["Int64 40 bits LE", 56, DataType.Int64, u64(0x12, 0x3456789A), u64(0x9A785634, 0x12000000)],
    ["Float 24 bits BE", 57, DataType.Float, 1.0, tiny],
    ["Float 24 bits LE", 58, DataType.Float, tiny, 1.0],
    ["Double 40 bits BE", 59, DataType.Double, 1.0, tinier],
    ["Double 40 bits LE", 60, DataType.Double, tinier, 1.0],
];

const same = (read, wanted) => Array.isArray(wanted)
    ? Array.isArray(read) && (read[0] >>> 0) === (wanted[0] >>> 0) && (read[1] >>> 0) === (wanted[1] >>> 0)
    : read === wanted;
const shown = (v) => (Array.isArray(v) ? `[0x${(v[0] >>> 0).toString(16)}, 0x${(v[1] >>> 0).toString(16)}]` : `${v}`);

run(async () => {
    const pki = makePki("urn:viziredu.server.application");
    const stations = await startStations(["--cert", pki.server.cert, "--key", pki.server.key,
        "--trust", pki.folders.trusted, "--user", "operator:s3cret", "--narrow-tags", "yes"]);
    try {
        const a = await session(pki, stations.a, SecurityPolicy.Basic256Sha256, MessageSecurityMode.SignAndEncrypt,
            operator);
        const b = await session(pki, stations.b, SecurityPolicy.Basic256Sha256, MessageSecurityMode.SignAndEncrypt,
            operator);
        const write = (s, nodeId, dataType, value) => s.write({ nodeId, attributeId: AttributeIds.Value,
            value: { value: { dataType, arrayType: VariantArrayType.Scalar, value } } });
        const read = async (s, nodeId) => (await s.read({ nodeId, attributeId: AttributeIds.Value })).value.value;

        // Variable 0x0101 is 8 bytes long.
        const level = "ns=1;i=20257";
        const eight = Buffer.from([1, 2, 3, 4, 5, 6, 7, 8]);
        check((await write(a.s, level, DataType.ByteString, eight)).isGood(), "8 bytes written to 0x0101");
        for (const length of [9, 100]) {
            const status = await write(a.s, level, DataType.ByteString, Buffer.alloc(length, 0x5A));
            check(status.name === "BadOutOfRange", `${length} bytes to an 8-byte variable are refused (${status.name})`);
        }
        check(await until(() => read(b.s, level), (v) => Buffer.isBuffer(v) && v.equals(eight)),
            "B reads the 8 bytes, and nothing of the refused values");

        for (const [name, id, dataType, fits, beyond] of cases) {
            const nodeId = `ns=1;i=${30000 + id}`;
            const good = await write(a.s, nodeId, dataType, fits);
            check(good.isGood(), `${name}: ${shown(fits)} fits its field (${good.name})`);
            const onA = await read(a.s, nodeId);
            check(same(onA, fits), `${name}: A reads back ${shown(fits)} (${shown(onA)})`);
            let onB;
            check(await until(async () => (onB = await read(b.s, nodeId)), (v) => same(v, fits)),
                `${name}: B reads ${shown(fits)} from the bus (${shown(onB)})`);
            const bad = await write(a.s, nodeId, dataType, beyond);
            check(bad.name === "BadOutOfRange", `${name}: ${shown(beyond)} is refused as out of range (${bad.name})`);
            const kept = await read(a.s, nodeId);
            check(same(kept, fits), `${name}: still ${shown(fits)} after the refusal (${shown(kept)})`);
        }
        await a.close();
        await b.close();
    } finally {
        const code = await stations.stop();
        pki.remove();
        check(code === 0, "stations stopped cleanly");
    }
});
