// The reference server of the bench: node-opcua serving the same test nodes
// as the C++ test server (ns=1;i=10000 folder "Test", Int32 variables
// ns=1;i=100000+k named V<k>). Prints "PORT <n>" once listening.
"use strict";
const path = require("path");
const { createRequire } = require("module");
const peers = createRequire(path.join(__dirname, "../../tests/platform/opcua/node/package.json"));
const { OPCUAServer } = peers("node-opcua-server");
const { MessageSecurityMode, SecurityPolicy, DataType } = peers("node-opcua-client");

async function main() {
    const args = process.argv.slice(2);
    const port = Number(args[args.indexOf("--port") + 1]);
    const count = args.includes("--variables") ? Number(args[args.indexOf("--variables") + 1]) : 0;
    const server = new OPCUAServer({
        port,
        securityModes: [MessageSecurityMode.None],
        securityPolicies: [SecurityPolicy.None],
        allowAnonymous: true,
        maxConnectionsPerEndpoint: 50,
        serverCapabilities: { operationLimits: { maxNodesPerRead: 10000 } },
    });
    await server.initialize();
    const ns = server.engine.addressSpace.getOwnNamespace();
    const folder = ns.addFolder("ObjectsFolder", { browseName: "Test", nodeId: "i=10000" });
    for (let k = 0; k < count; ++k) {
        ns.addVariable({
            organizedBy: folder, browseName: `V${k}`, nodeId: `i=${100000 + k}`, dataType: "Int32",
            value: { dataType: DataType.Int32, value: k },
        });
    }
    await server.start();
    console.log(`PORT ${port}`);
    process.on("SIGTERM", async () => {
        await server.shutdown(0);
        process.exit(0);
    });
}

main().catch((err) => {
    console.error(err);
    process.exit(1);
});
