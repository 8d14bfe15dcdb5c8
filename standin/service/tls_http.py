"""HTTPS plumbing shared by the service and seed-server stand-ins: TLS 1.2 contexts of the
development PKI, a threading server that handshakes in the handler thread, a JSON reply helper
and the Olm sealing of replies."""

import http.server
import json
import os
import socket
import ssl
import sys

import olm


def compact(obj):
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False)


def seal(reply_text, bik, botk):
    """A pre-key message of `reply_text` to the given identity and one-time key."""
    session = olm.OutboundSession(olm.Account(), bik, botk)
    return session.encrypt(reply_text).ciphertext.encode("ascii")


def reset_state_dir(state_dir, names):
    """Creates the state directory and removes the marks of an earlier run."""
    if not state_dir:
        return
    os.makedirs(state_dir, exist_ok=True)
    for name in names:
        try:
            os.unlink(os.path.join(state_dir, name))
        except FileNotFoundError:
            pass


def add_identity_args(parser):
    """The options that choose the server certificate the stand-in presents."""
    parser.add_argument("--server-cert", metavar="PEM",
                        help="certificate (chain) to present instead of the PKI's server.pem")
    parser.add_argument("--server-key", metavar="PEM",
                        help="private key of --server-cert instead of the PKI's server.key")


def make_context(args, require_client_cert=True):
    """A TLS 1.2 server context of `args.pki`, presenting `args.server_cert` when given."""
    pki = args.pki
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.maximum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.server_cert or os.path.join(pki, "server.pem"),
                            args.server_key or os.path.join(pki, "server.key"))
    if require_client_cert:
        # Both halves of the built-in material come from development CAs: the test one and the
        # live one (the shipped client, outside the test environment, uses the live half).
        context.verify_mode = ssl.CERT_REQUIRED
        for ca in ("ca.pem", os.path.join("live", "ca.pem")):
            if os.path.exists(os.path.join(pki, ca)):
                context.load_verify_locations(os.path.join(pki, ca))
    return context


class JsonHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet: the request logs hold what tests need
        pass

    def send(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""


class TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context, handler):
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        sock, addr = super().get_request()
        # The handshake runs in the handler thread, so a stalled client blocks nobody else.
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        err = sys.exc_info()[1]
        if not isinstance(err, (ssl.SSLError, ConnectionError, socket.timeout)):
            super().handle_error(request, client_address)
