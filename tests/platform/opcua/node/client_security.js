// The encrypting security policies from a real client: every policy in Sign
// and SignAndEncrypt opens a channel, logs in with an encrypted password,
// reads and writes; unknown and revoked client certificates are refused, a
// wrong password too, and over policy None the password travels encrypted
// with the server certificate.
"use strict";
const { reexecForPkcs1 } = require("./pkcs1");
reexecForPkcs1();
const { OPCUAClient, MessageSecurityMode, SecurityPolicy, UserTokenType, AttributeIds, DataType } =
    require("node-opcua-client");
const { startServer, check, run } = require("./peer");
const { makePki } = require("./pki");

const policies = [
    ["Basic128Rsa15", SecurityPolicy.Basic128Rsa15],
    ["Basic256", SecurityPolicy.Basic256],
    ["Basic256Sha256", SecurityPolicy.Basic256Sha256],
];
const modes = [["Sign", MessageSecurityMode.Sign], ["SignAndEncrypt", MessageSecurityMode.SignAndEncrypt]];
const operator = { type: UserTokenType.UserName, userName: "operator", password: "s3cret" };

function client(certificate, securityPolicy, securityMode) {
    return OPCUAClient.create({
        applicationName: "QuendrixSecurityTest",
        applicationUri: "urn:quendrix:test-client",
        certificateFile: certificate.cert,
        privateKeyFile: certificate.key,
        securityMode,
        securityPolicy,
        endpointMustExist: false,
        connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 200 },
        requestedSessionTimeout: 60000,
    });
}

// Connects and opens a session; the error when either is refused.
async function tryLogin(url, certificate, policy, mode, identity) {
    const c = client(certificate, policy, mode);
    try {
        await c.connect(url);
        const session = await c.createSession(identity);
        await session.close();
        return null;
    } catch (err) {
        return err;
    } finally {
        await c.disconnect();
    }
}

async function readWrite(session, value) {
    const status = await session.write({
        nodeId: "ns=1;i=20001", attributeId: AttributeIds.Value,
        value: { value: { dataType: DataType.Int32, value } },
    });
    const back = await session.read({ nodeId: "ns=1;i=20001", attributeId: AttributeIds.Value });
    return status.isGood() && back.value.value === value;
}

run(async () => {
    const pki = makePki();
    const server = await startServer(["--cert", pki.server.cert, "--key", pki.server.key,
        "--trust", pki.folders.trusted, "--issuers", pki.folders.issuers, "--crl", pki.folders.crl,
        "--user", "operator:s3cret", "--log"]);
    const url = `opc.tcp://localhost:${server.port}`;
    try {
        let value = 100;
        for (const [policyName, policy] of policies) {
            for (const [modeName, mode] of modes) {
                const c = client(pki.client, policy, mode);
                await c.connect(url);
                const session = await c.createSession(operator);
                // A large read crosses several chunks, each padded and signed.
                const many = await session.read(Array.from({ length: 4000 },
                    () => ({ nodeId: "ns=1;i=20003", attributeId: AttributeIds.Value })));
                check(many.length === 4000 && many.every((r) => r.statusCode.isGood()),
                    `${policyName} ${modeName}: 4000 reads in one request`);
                check(await readWrite(session, ++value), `${policyName} ${modeName}: user writes and reads back`);
                await session.close();
                await c.disconnect();
            }
        }
        const none = client(pki.client, SecurityPolicy.None, MessageSecurityMode.None);
        await none.connect(url);
        const session = await none.createSession(operator);
        check(await readWrite(session, 7), "policy None: password encrypted with the server certificate");
        await session.close();
        await none.disconnect();

        const basic = [SecurityPolicy.Basic256Sha256, MessageSecurityMode.SignAndEncrypt];
        // The client does not tell why it was refused; the server's log does.
        const refusedWith = async (attempt, status) => {
            const from = server.output().length;
            if (await attempt === null)
                return false;
            for (let waited = 0; waited < 10000; waited += 50) {
                if (server.output().slice(from).includes(status))
                    return true;
                await new Promise((r) => setTimeout(r, 50));
            }
            return false;
        };
        check(await refusedWith(tryLogin(url, pki.stranger, ...basic, operator), "BadCertificateUntrusted"),
            "an unknown client certificate is refused");
        check(await refusedWith(tryLogin(url, pki.revoked, ...basic, operator), "BadCertificateRevoked"),
            "a revoked client certificate is refused");
        check(await refusedWith(tryLogin(url, pki.client, ...basic, { ...operator, password: "wrong" }),
            "BadUserAccessDenied"), "a wrong password is refused");
        check(await refusedWith(tryLogin(url, pki.client, SecurityPolicy.None, MessageSecurityMode.None,
            { ...operator, password: "wrong" }), "BadUserAccessDenied"), "a wrong password over policy None is refused");
        check(await tryLogin(url, pki.client, ...basic, operator) === null, "the trusted client still logs in");
    } finally {
        const code = await server.stop();
        pki.remove();
        check(code === 0, "server stopped cleanly");
    }
});
