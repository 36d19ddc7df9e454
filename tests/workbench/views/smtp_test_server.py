#!/usr/bin/python3
"""A local SMTP server over implicit TLS for the SMTP client's tests.

usage: smtp_test_server.py WORK_DIR MODE

Makes a test certificate authority and a server certificate for 127.0.0.1
and localhost in WORK_DIR (ca.pem is the authority the client is told to
trust), then serves SMTP over TLS from the first byte on a free port of
127.0.0.1 and prints "PORT <n>" once it listens. MODE:
  ok         accepts the account "feedback" / "s3cret pass" and every mail;
  untrusted  the same, but its certificate comes from another authority;
  refuse     answers 535 to every login;
  reject     answers the connection with 554 and closes it at once.

Each command the client reached is appended to WORK_DIR/log.txt ("EHLO",
"AUTH <user> <password> <ok|refused>", "MAIL <from>", "RCPT <to>", "DATA").
Each mail is parsed with Python's email package, an oracle independent of
the client, and written to WORK_DIR/mail.json: the headers in order, the
text part and every attachment with its file name and bytes (base64).
Runs until killed.
"""
import asyncio
import base64
import datetime
import ipaddress
import json
import logging
import os
import socket
import ssl
import sys
import threading
import warnings
from email import policy
from email.parser import BytesParser

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

USER = b"feedback"
PASSWORD = b"s3cret pass"


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def certificate(subject, key, issuer, issuer_key, ca):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=30))
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if not ca:
        builder = builder.add_extension(x509.SubjectAlternativeName(
            [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def write_pem(path, *objects):
    with open(path, "wb") as f:
        for obj in objects:
            if isinstance(obj, x509.Certificate):
                f.write(obj.public_bytes(serialization.Encoding.PEM))
            else:
                f.write(obj.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))


def make_certificates(work, mode):
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = certificate(name("Quendrix test CA"), ca_key, name("Quendrix test CA"), ca_key, True)
    write_pem(os.path.join(work, "ca.pem"), ca)
    signer, signer_key = ca, ca_key
    if mode == "untrusted":
        signer_key = ec.generate_private_key(ec.SECP256R1())
        signer = certificate(name("Unknown CA"), signer_key, name("Unknown CA"), signer_key, True)
    key = ec.generate_private_key(ec.SECP256R1())
    cert = certificate(name("localhost"), key, signer.subject, signer_key, False)
    server_pem = os.path.join(work, "server.pem")
    write_pem(server_pem, cert, signer, key)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(server_pem)
    return context


class Recorder:
    def __init__(self, work, mode):
        self.work = work
        self.mode = mode

    def log(self, line):
        with open(os.path.join(self.work, "log.txt"), "a") as f:
            f.write(line + "\n")

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (self.mode != "refuse" and isinstance(auth_data, LoginPassword)
              and auth_data.login == USER and auth_data.password == PASSWORD)
        login = auth_data.login.decode(errors="replace") if isinstance(auth_data, LoginPassword) else "?"
        password = auth_data.password.decode(errors="replace") if isinstance(auth_data, LoginPassword) else "?"
        self.log("AUTH %s %s %s" % (login, password, "ok" if ok else "refused"))
        # Not handled here: the server answers the refusal with its 535.
        return AuthResult(success=ok, handled=False)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        self.log("EHLO")
        session.host_name = hostname
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.log("MAIL " + address)
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.log("RCPT " + address)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.log("DATA")
        raw = envelope.original_content or envelope.content
        mail = BytesParser(policy=policy.compat32).parsebytes(raw)
        parts = []
        for part in mail.walk():
            if part.is_multipart():
                continue
            parts.append({
                "contentType": part.get("Content-Type", ""),
                "fileName": part.get_filename(),
                "bytes": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
            })
        summary = {
            "headers": [[k, v] for k, v in mail.items()],
            "isMultipart": mail.is_multipart(),
            "defects": [str(d) for d in mail.defects],
            "parts": parts,
            "raw": base64.b64encode(raw).decode(),
        }
        path = os.path.join(self.work, "mail.json")
        with open(path + ".tmp", "w") as f:
            json.dump(summary, f)
        os.replace(path + ".tmp", path)  # the test sees the whole file or none
        return "250 Message accepted"


def serve_rejections(work, mode):
    """Refuses service in its greeting and hangs up at once, as a busy or
    closed server does: the link closes without waiting for the client."""
    context = make_certificates(work, mode)
    listener = socket.create_server(("127.0.0.1", 0))
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        try:
            with context.wrap_socket(connection, server_side=True) as tls:
                tls.sendall(b"554 5.3.2 No SMTP service here\r\n")
        except (ssl.SSLError, OSError):
            connection.close()


async def serve(work, mode):
    context = make_certificates(work, mode)
    recorder = Recorder(work, mode)
    loop = asyncio.get_running_loop()

    def protocol():
        return SMTP(recorder, hostname="localhost", authenticator=recorder.authenticate, auth_required=True,
                    auth_require_tls=False, loop=loop)

    # After its last reply the server hangs up within a second, as mail
    # servers do, instead of waiting half a minute for the client's side of
    # the TLS close.
    server = await loop.create_server(protocol, "127.0.0.1", 0, ssl=context, ssl_shutdown_timeout=1.0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def exit_with_the_test():
    """The test holds this process's standard input: when the test ends, even
    by a crash, the input closes and the server goes with it."""
    sys.stdin.buffer.read()
    os._exit(0)


def main(argv):
    # Plain AUTH is allowed on purpose: the whole connection is TLS.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    if len(argv) != 3 or argv[2] not in ("ok", "untrusted", "refuse", "reject"):
        sys.stderr.write(__doc__)
        return 2
    threading.Thread(target=exit_with_the_test, daemon=True).start()
    if argv[2] == "reject":
        serve_rejections(argv[1], argv[2])
    else:
        asyncio.run(serve(argv[1], argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
