// User-name logins from a real client: the right password opens a session,
// a wrong one and an anonymous login are refused.
"use strict";
const { UserTokenType, AttributeIds } = require("node-opcua-client");
const { startServer, makeClient, check, run } = require("./peer");

async function refused(client, identity) {
    try {
        const session = await client.createSession(identity);
        await session.close();
        return false;
    } catch (err) {
        return true;
    }
}

run(async () => {
    const server = await startServer(["--user", "operator:s3cret", "--no-anonymous"]);
    const client = makeClient();
    try {
        await client.connect(`opc.tcp://localhost:${server.port}`);
        const session = await client.createSession(
            { type: UserTokenType.UserName, userName: "operator", password: "s3cret" });
        const state = await session.read({ nodeId: "ns=0;i=2259", attributeId: AttributeIds.Value });
        check(state.value.value === 0, "user-name session reads ServerStatus.State");
        await session.close();
        check(await refused(client, { type: UserTokenType.UserName, userName: "operator", password: "wrong" }),
            "a wrong password is refused");
        check(await refused(client, undefined), "an anonymous login is refused");
    } finally {
        await client.disconnect();
        const code = await server.stop();
        check(code === 0, "server stopped cleanly");
    }
});
