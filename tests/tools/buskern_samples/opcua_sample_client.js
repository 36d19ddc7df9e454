// node-opcua-client against buskern_opcua_nonblocking while it runs:
// browses the station's objects and reads station 0's pump temperature tag
// until the station has written a value. Prints "TEMPERATURE <value>".
//
//   node opcua_sample_client.js NODE_TEST_FOLDER PORT
"use strict";
const path = require("path");
const nodeDir = process.argv[2];
const port = process.argv[3];
const { makeClient, check, run } = require(path.join(nodeDir, "peer"));
const { AttributeIds, StatusCodes } = require(require.resolve("node-opcua-client", { paths: [nodeDir] }));

run(async () => {
    const client = makeClient();
    await client.connect(`opc.tcp://localhost:${port}`);
    const session = await client.createSession();
    try {
        const objects = await session.browse("ns=0;i=85");
        check(objects.statusCode === StatusCodes.Good && objects.references.length > 1,
            `the station's objects are listed (${objects.references.map((r) => r.browseName.name)})`);
        const name = await session.read({ nodeId: "ns=1;i=30000", attributeId: AttributeIds.BrowseName });
        check(String(name.value.value.name).includes("TA.PumpTemperature"),
            `tag 0 is TA.PumpTemperature (${name.value.value.name})`);
        let value;
        for (let waited = 0; waited < 60000; waited += 50) {
            const dv = await session.read({ nodeId: "ns=1;i=30000", attributeId: AttributeIds.Value });
            value = dv.value.value;
            if (typeof value === "number" && value >= 80 && value <= 100)
                break;
            await new Promise((r) => setTimeout(r, 50));
        }
        check(typeof value === "number" && value >= 80 && value <= 100, `a written temperature is read (${value})`);
        console.log(`TEMPERATURE ${value.toFixed(6)}`);
    } finally {
        await session.close();
        await client.disconnect();
    }
});
