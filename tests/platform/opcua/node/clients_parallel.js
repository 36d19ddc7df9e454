// Twenty clients at once: each connects, opens a session, reads, writes its
// own value through Add and closes, while the server serves them all from
// its single iterate loop.
"use strict";
const { AttributeIds, DataType, StatusCodes } = require("node-opcua-client");
const { startServer, makeClient, check, run } = require("./peer");

const CLIENTS = 20;

async function oneClient(url, index) {
    const client = makeClient();
    await client.connect(url);
    try {
        const session = await client.createSession();
        const state = await session.read({ nodeId: "ns=0;i=2259", attributeId: AttributeIds.Value });
        if (state.value.value !== 0)
            throw new Error(`client ${index}: state ${state.value.value}`);
        const result = await session.call({
            objectId: "ns=1;i=10000", methodId: "ns=1;s=Add",
            inputArguments: [{ dataType: DataType.Int32, value: index }, { dataType: DataType.Int32, value: 1000 }],
        });
        if (result.statusCode !== StatusCodes.Good || result.outputArguments[0].value !== index + 1000)
            throw new Error(`client ${index}: Add gave ${result.outputArguments[0].value}`);
        const browse = await session.browse("ns=0;i=85");
        if (browse.references.length < 2)
            throw new Error(`client ${index}: browse gave ${browse.references.length} references`);
        await session.close();
    } finally {
        await client.disconnect();
    }
    return index;
}

run(async () => {
    const server = await startServer();
    const url = `opc.tcp://localhost:${server.port}`;
    try {
        // One client first: it creates the certificate store the others share.
        const first = makeClient();
        await first.connect(url);
        await first.disconnect();
        const done = await Promise.all(Array.from({ length: CLIENTS }, (_, i) => oneClient(url, i)));
        check(done.length === CLIENTS, `${CLIENTS} clients served at once`);
    } finally {
        const code = await server.stop();
        check(code === 0, "server stopped cleanly");
    }
});
