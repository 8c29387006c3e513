#!/usr/bin/python3
"""A real SMTP server for the mail tests, on 127.0.0.1 only.

  smtp_server.py certs DIR          makes a throwaway self-signed certificate for 127.0.0.1
  smtp_server.py serve DIR MODE     serves until killed; MODE "tls" (STARTTLS required, AUTH only
                                    after it) or "plain" (no TLS offered at all)

The login is "factura@ejemplo.es" with the password in DIR/password. Writes DIR/port once
listening, one line per event to DIR/events ("AUTH ok|fail <tls>", "MAIL <peer port>",
"RCPT <address>") and, per accepted message, DIR/msg-N.eml with DIR/msg-N.json: the envelope and
the message as Python's own parser reads it. A recipient whose address contains "rechaza" is
refused with 550.
"""
import asyncio
import email
import email.policy
import json
import logging
import os
import socket
import ssl
import subprocess
import sys
import time
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, syntax

USER = "factura@ejemplo.es"


def log(folder, line):
    with open(os.path.join(folder, "events"), "a") as f:
        f.write(line + "\n")


def make_certs(folder):
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
         "-keyout", os.path.join(folder, "key.pem"), "-out", os.path.join(folder, "cert.pem")],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def describe(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    parts = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "type": part.get_content_type(),
            "encoding": str(part.get("Content-Transfer-Encoding", "")).lower(),
            "disposition": part.get_content_disposition() or "",
            "filename": part.get_filename() or "",
            "charset": part.get_content_charset() or "",
            "size": len(payload),
            "head": payload[:8].decode("latin-1"),
            "text": part.get_content() if part.get_content_maintype() == "text" else "",
        })
    return {
        "type": msg.get_content_type(),
        "from": str(msg.get("From", "")),
        "to": str(msg.get("To", "")),
        "subject": str(msg.get("Subject", "")),
        "date": str(msg.get("Date", "")),
        "message_id": str(msg.get("Message-ID", "")),
        "headers": [k for k in msg.keys()],
        "parts": parts,
    }


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        log(self.folder, "MAIL %d" % session.peer[1])
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        log(self.folder, "RCPT " + address)
        if "rechaza" in address:
            return "550 5.1.1 Mailbox unavailable here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "msg-%d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        info = describe(envelope.original_content)
        info.update({"mail_from": envelope.mail_from, "rcpt": envelope.rcpt_tos,
                     "peer_port": session.peer[1],
                     "login": session.auth_data.login.decode() if session.auth_data else ""})
        with open(base + ".json.tmp", "w") as f:
            json.dump(info, f)
        os.rename(base + ".json.tmp", base + ".json")
        return "250 2.0.0 Ok: queued as Q%d" % self.count


class LoggingSMTP(SMTP):
    @syntax("AUTH <mechanism>")
    async def smtp_AUTH(self, arg):
        # Any AUTH command at all, before the authenticator judges it.
        log(self.event_folder, "AUTH-COMMAND %s" % ("tls" if self._tls_protocol else "clear"))
        return await super().smtp_AUTH(arg)


class LoggingController(Controller):
    def __init__(self, folder, *args, **kwargs):
        self.folder = folder
        super().__init__(*args, **kwargs)

    def factory(self):
        smtp = LoggingSMTP(self.handler, **self.SMTP_kwargs)
        smtp.event_folder = self.folder
        return smtp


def serve(folder, mode):
    warnings.simplefilter("ignore")
    logging.disable(logging.CRITICAL)
    with open(os.path.join(folder, "password")) as f:
        password = f.read().strip()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == USER
              and auth_data.password.decode() == password)
        log(folder, "AUTH %s %s" % ("ok" if ok else "fail", "tls" if session.ssl else "clear"))
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    kwargs = dict(hostname="127.0.0.1", port=port, authenticator=authenticator, auth_required=True)
    if mode == "tls":
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem"))
        kwargs.update(tls_context=ctx, require_starttls=True, auth_require_tls=True)
    else:
        kwargs.update(auth_require_tls=False)
    controller = LoggingController(folder, Handler(folder), **kwargs)
    controller.start()
    with open(os.path.join(folder, "port.tmp"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    if sys.argv[1] == "certs":
        make_certs(sys.argv[2])
    else:
        serve(sys.argv[2], sys.argv[3])
