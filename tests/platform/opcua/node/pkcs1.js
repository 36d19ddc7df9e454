// Basic128Rsa15 decrypts with RSA PKCS#1 v1.5, which newer Node releases
// refuse unless started with a security revert. When this Node refuses it,
// the script runs again under that flag (older releases need none).
"use strict";
const crypto = require("crypto");
const { spawnSync } = require("child_process");

const FLAG = "--security-revert=CVE-2023-46809";

function pkcs1DecryptWorks() {
    const { publicKey, privateKey } = crypto.generateKeyPairSync("rsa", { modulusLength: 1024 });
    const padding = crypto.constants.RSA_PKCS1_PADDING;
    try {
        const sealed = crypto.publicEncrypt({ key: publicKey, padding }, Buffer.from("x"));
        return crypto.privateDecrypt({ key: privateKey, padding }, sealed).toString() === "x";
    } catch (err) {
        return false;
    }
}

function reexecForPkcs1() {
    if (process.execArgv.includes(FLAG) || pkcs1DecryptWorks())
        return;
    const child = spawnSync(process.execPath, [FLAG, ...process.execArgv, ...process.argv.slice(1)],
        { stdio: "inherit" });
    process.exit(child.status === null ? 1 : child.status);
}

module.exports = { reexecForPkcs1 };
