// One real client through the services a SCADA system uses: endpoints, an
// anonymous session, browse, reads, a write, method calls, a data change
// through a subscription, and an orderly close.
"use strict";
const {
    AttributeIds, DataType, StatusCodes, TimestampsToReturn, ClientSubscription, ClientMonitoredItem, NodeClass,
} = require("node-opcua-client");
const { startServer, makeClient, check, run } = require("./peer");

run(async () => {
    const server = await startServer();
    const url = `opc.tcp://localhost:${server.port}`;
    const client = makeClient();
    try {
        await client.connect(url);
        check(true, "connected");

        const endpoints = await client.getEndpoints();
        check(endpoints.length >= 1, "GetEndpoints returns an endpoint");
        check(endpoints[0].securityPolicyUri.endsWith("#None"), "endpoint uses security policy None");

        const servers = await client.findServers();
        check(servers.length === 1, "FindServers describes this server");

        const session = await client.createSession();
        check(true, "anonymous session activated");

        const objects = await session.browse("ns=0;i=85");
        check(objects.statusCode === StatusCodes.Good, "browse Objects is Good");
        const names = objects.references.map((r) => r.browseName.name);
        check(names.includes("Server") && names.includes("Test"), `Objects holds Server and Test (${names})`);

        const test = await session.browse("ns=1;i=10000");
        const testNames = test.references.map((r) => r.browseName.name);
        check(["Counter", "Bytes", "Ticks", "Increment", "Add"].every((n) => testNames.includes(n)),
            `Test folder children (${testNames})`);
        const counterRef = test.references.find((r) => r.browseName.name === "Counter");
        check(counterRef.nodeClass === NodeClass.Variable, "Counter is a variable");

        const paths = await session.translateBrowsePath({
            startingNode: "ns=0;i=84",
            relativePath: { elements: [
                { referenceTypeId: "ns=0;i=33", includeSubtypes: true, targetName: { namespaceIndex: 0, name: "Objects" } },
                { referenceTypeId: "ns=0;i=33", includeSubtypes: true, targetName: { namespaceIndex: 0, name: "Server" } },
            ] },
        });
        check(paths.statusCode === StatusCodes.Good && paths.targets[0].targetId.toString() === "ns=0;i=2253",
            "TranslateBrowsePaths Root/Objects/Server gives i=2253");

        const registered = await session.registerNodes(["ns=1;i=20001"]);
        check(registered.length === 1 && registered[0].toString() === "ns=1;i=20001", "RegisterNodes keeps the id");
        await session.unregisterNodes(registered);

        const [state, time] = await session.read([
            { nodeId: "ns=0;i=2259", attributeId: AttributeIds.Value },
            { nodeId: "ns=0;i=2258", attributeId: AttributeIds.Value },
        ]);
        check(state.statusCode === StatusCodes.Good && state.value.value === 0, "ServerStatus.State is Running (0)");
        const skew = Math.abs(time.value.value.getTime() - Date.now());
        check(time.value.dataType === DataType.DateTime && skew < 10000, `CurrentTime is now (skew ${skew} ms)`);

        const ns = await session.read({ nodeId: "ns=0;i=2255", attributeId: AttributeIds.Value });
        check(ns.value.value[0] === "http://opcfoundation.org/UA/" && ns.value.value.length === 2,
            "NamespaceArray has namespace 0 and the application");

        const status = await session.read({ nodeId: "ns=0;i=2256", attributeId: AttributeIds.Value });
        check(status.value.value.buildInfo.manufacturerName === "Quendrix", "ServerStatus decodes as a structure");

        const wrote = await session.write({
            nodeId: "ns=1;i=20001", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.Int32, value: 41 } },
        });
        check(wrote === StatusCodes.Good, "write Counter = 41");
        const counter = await session.read({ nodeId: "ns=1;i=20001", attributeId: AttributeIds.Value });
        check(counter.value.value === 41, "read Counter gives 41");

        const denied = await session.write({
            nodeId: "ns=1;i=20003", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.UInt32, value: 1 } },
        });
        check(denied === StatusCodes.BadNotWritable, "read-only Ticks refuses the write");

        const bytes = Buffer.from([9, 8, 7]);
        await session.write({ nodeId: "ns=1;i=20002", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.ByteString, value: bytes } } });
        const back = await session.read({ nodeId: "ns=1;i=20002", attributeId: AttributeIds.Value });
        check(Buffer.compare(back.value.value, bytes) === 0, "ByteString data source round trip");

        const inc = await session.call({ objectId: "ns=1;i=10000", methodId: "ns=1;s=Increment", inputArguments: [] });
        check(inc.statusCode === StatusCodes.Good, "call Increment");
        const added = await session.call({
            objectId: "ns=1;i=10000", methodId: "ns=1;s=Add",
            inputArguments: [{ dataType: DataType.Int32, value: 2 }, { dataType: DataType.Int32, value: 40 }],
        });
        check(added.statusCode === StatusCodes.Good && added.outputArguments[0].value === 42, "call Add(2, 40) = 42");
        const after = await session.read({ nodeId: "ns=1;i=20001", attributeId: AttributeIds.Value });
        check(after.value.value === 42, "Increment raised Counter to 42");

        const subscription = ClientSubscription.create(session, {
            requestedPublishingInterval: 50, requestedLifetimeCount: 600, requestedMaxKeepAliveCount: 10,
            maxNotificationsPerPublish: 100, publishingEnabled: true, priority: 1,
        });
        await new Promise((resolve, reject) => {
            subscription.on("started", resolve);
            subscription.on("internal_error", reject);
        });
        check(subscription.subscriptionId > 0, "subscription created");
        const item = ClientMonitoredItem.create(subscription,
            { nodeId: "ns=1;i=20001", attributeId: AttributeIds.Value },
            { samplingInterval: 20, discardOldest: true, queueSize: 10 }, TimestampsToReturn.Both);
        const seen = [];
        const gotValue = (wanted) => new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no data change to ${wanted} (seen ${seen})`)), 10000);
            const onChange = (dv) => {
                seen.push(dv.value.value);
                if (dv.value.value === wanted) {
                    clearTimeout(timer);
                    item.removeListener("changed", onChange);
                    resolve();
                }
            };
            item.on("changed", onChange);
        });
        const initial = gotValue(42);
        await initial;
        check(true, "initial value 42 notified");
        const changed = gotValue(7);
        await session.write({ nodeId: "ns=1;i=20001", attributeId: AttributeIds.Value,
            value: { value: { dataType: DataType.Int32, value: 7 } } });
        await changed;
        check(true, "data change to 7 notified through the subscription");

        await subscription.terminate();
        check(true, "subscription deleted");
        await session.close();
        check(true, "session closed");
    } finally {
        await client.disconnect();
        const code = await server.stop();
        check(code === 0, "server stopped cleanly");
    }
});
