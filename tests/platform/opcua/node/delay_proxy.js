// A slow link on 127.0.0.1: a TCP proxy to a local port that holds every
// chunk it carries, either way, for a fixed delay before passing it on, in
// order. Connections are carried one for one; either side closing closes
// the other once what it sent has been passed on.
"use strict";
const net = require("net");

// Resolves with { port, connections(), stop() } once listening.
function startDelayProxy(targetPort, delayMs) {
    let connections = 0;
    const sockets = new Set();
    const track = (s) => { sockets.add(s); s.on("close", () => sockets.delete(s)); };
    // Passes what `from` sends to `to` after the delay; an end or an error
    // follows the data sent before it.
    const carry = (from, to) => {
        from.on("data", (chunk) => setTimeout(() => { if (!to.destroyed) to.write(chunk); }, delayMs));
        from.on("end", () => setTimeout(() => to.end(), delayMs));
        from.on("error", () => setTimeout(() => to.destroy(), delayMs));
    };
    const server = net.createServer((client) => {
        ++connections;
        track(client);
        const upstream = net.connect(targetPort, "127.0.0.1");
        track(upstream);
        carry(client, upstream);
        carry(upstream, client);
    });
    return new Promise((resolve, reject) => {
        server.on("error", reject);
        server.listen(0, "127.0.0.1", () => resolve({
            port: server.address().port,
            connections: () => connections,
            stop: () => new Promise((done) => {
                for (const s of sockets)
                    s.destroy();
                server.close(() => done());
            }),
        }));
    });
}

module.exports = { startDelayProxy };
