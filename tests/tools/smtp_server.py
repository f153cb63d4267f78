#!/usr/bin/env python3
"""A local SMTP server for mail tests.

usage: smtp_server.py MODE PORT OUTDIR [CERT KEY]
MODE is plain, starttls, implicit or noauth (STARTTLS offered, no login offered). Logins must use the password "secret". Every message
received is written to OUTDIR as msg-N.eml; "ready" is printed once the server listens.
"""
import asyncio
import os
import signal
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Saver:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        path = os.path.join(self.outdir, "msg-%d.eml" % self.count)
        with open(path + ".tmp", "wb") as f:
            f.write(b"X-Mail-From: " + envelope.mail_from.encode() + b"\r\n")
            f.write(b"X-Rcpt-To: " + ",".join(envelope.rcpt_tos).encode() + b"\r\n")
            f.write(b"X-Auth: " + str(session.authenticated).encode() + b"\r\n")
            f.write(envelope.original_content)
        os.rename(path + ".tmp", path)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.password == b"secret"
    return AuthResult(success=ok)


def main():
    mode, port, outdir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    context = None
    if mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
    kwargs = dict(hostname="127.0.0.1", port=port, authenticator=authenticator, auth_required=True)
    if mode == "noauth":
        kwargs = dict(hostname="127.0.0.1", port=port, tls_context=context, require_starttls=True)
    elif mode == "plain":
        kwargs["auth_require_tls"] = False
    elif mode == "starttls":
        kwargs["tls_context"] = context
        kwargs["require_starttls"] = True
    else:
        # The whole connection is TLS; the server cannot tell, so allow the login outright.
        kwargs["ssl_context"] = context
        kwargs["auth_require_tls"] = False
    controller = Controller(Saver(outdir), **kwargs)
    controller.start()
    print("ready", flush=True)
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    controller.stop()


if __name__ == "__main__":
    main()
