// Test certificates made with the openssl command in a temporary folder:
// a CA, the server's self-signed certificate, clients issued by the CA (one
// of them revoked by the CA's revocation list) and a self-signed stranger.
"use strict";
const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

function openssl(args, cwd) {
    execFileSync("openssl", args, { cwd, stdio: ["ignore", "ignore", "pipe"] });
}

function extensions(dir, name, uri, ca) {
    const file = path.join(dir, `${name}.ext`);
    const lines = ca
        ? ["basicConstraints=critical,CA:TRUE", "keyUsage=critical,keyCertSign,cRLSign"]
        : [
            "basicConstraints=CA:FALSE",
            "keyUsage=critical,digitalSignature,nonRepudiation,keyEncipherment,dataEncipherment",
            "extendedKeyUsage=serverAuth,clientAuth",
            `subjectAltName=URI:${uri},DNS:localhost`,
        ];
    fs.writeFileSync(file, lines.join("\n") + "\n");
    return file;
}

// A key and a certificate, self-signed or signed by the CA.
function issue(dir, name, uri, { ca = false, signer = null } = {}) {
    const key = path.join(dir, `${name}.key`);
    const cert = path.join(dir, `${name}.pem`);
    const ext = extensions(dir, name, uri, ca);
    openssl(["genrsa", "-out", key, "2048"], dir);
    const subject = `/CN=${name}/O=Quendrix tests`;
    const csr = path.join(dir, `${name}.csr`);
    openssl(["req", "-new", "-key", key, "-out", csr, "-subj", subject], dir);
    if (!signer) {
        openssl(["x509", "-req", "-in", csr, "-signkey", key, "-out", cert, "-days", "30", "-sha256",
            "-extfile", ext], dir);
    } else {
        openssl(["ca", "-batch", "-config", signer.config, "-in", csr, "-out", cert, "-days", "30",
            "-extfile", ext, "-notext"], dir);
    }
    const der = path.join(dir, `${name}.der`);
    openssl(["x509", "-in", cert, "-outform", "DER", "-out", der], dir);
    return { key, cert, der };
}

function makeCa(dir) {
    const caDir = path.join(dir, "ca");
    fs.mkdirSync(caDir);
    fs.writeFileSync(path.join(caDir, "index.txt"), "");
    fs.writeFileSync(path.join(caDir, "serial"), "1000\n");
    fs.writeFileSync(path.join(caDir, "crlnumber"), "1000\n");
    const config = path.join(caDir, "ca.cnf");
    fs.writeFileSync(config, [
        "[ca]", "default_ca=test_ca",
        "[test_ca]",
        `dir=${caDir}`, "database=$dir/index.txt", "serial=$dir/serial", "crlnumber=$dir/crlnumber",
        "new_certs_dir=$dir", "certificate=$dir/ca.pem", "private_key=$dir/ca.key",
        "default_md=sha256", "default_crl_days=30", "policy=any", "unique_subject=no", "copy_extensions=none",
        "[any]", "commonName=supplied", "organizationName=optional",
        "",
    ].join("\n"));
    const ca = issue(caDir, "ca", "urn:quendrix:test-ca", { ca: true });
    return { ...ca, dir: caDir, config };
}

// Everything in one fresh folder, with trust, issuer and revocation folders.
function makePki(serverUri = "urn:quendrix:opcua:server") {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "opcua-pki-"));
    const folders = {};
    for (const f of ["trusted", "issuers", "crl", "client"])
        folders[f] = path.join(dir, f);
    Object.values(folders).forEach((f) => fs.mkdirSync(f));
    const ca = makeCa(dir);
    const server = issue(dir, "server", serverUri);
    const client = issue(folders.client, "client", "urn:quendrix:test-client", { signer: ca });
    const revoked = issue(folders.client, "revoked", "urn:quendrix:test-client", { signer: ca });
    const stranger = issue(folders.client, "stranger", "urn:quendrix:test-client");
    openssl(["ca", "-config", ca.config, "-revoke", revoked.cert], ca.dir);
    const crl = path.join(folders.crl, "ca.crl");
    openssl(["ca", "-config", ca.config, "-gencrl", "-out", crl], ca.dir);
    fs.copyFileSync(ca.der, path.join(folders.trusted, "ca.der"));
    return {
        dir, folders, ca, server, client, revoked, stranger,
        remove: () => fs.rmSync(dir, { recursive: true, force: true }),
    };
}

module.exports = { makePki };
