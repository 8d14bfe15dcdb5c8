#!/usr/bin/python3
"""Local stand-in of the TavrinVPN service: API servers and the geolocation service.

Listens with HTTPS (TLS 1.2 only) on the API hosts and port of deploy/deployment.json, requiring
a client certificate of the development CA, and on the geolocation host without one. API replies
are Olm pre-key messages sealed to the request's BIK/BOTK keys, with BIK echoed. See README.md.
"""

import argparse
import errno
import fcntl
import json
import os
import random
import signal
import socket
import sys
import threading
import time
import urllib.parse

import olm

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from obscure import Obscurer  # noqa: E402
from tls_http import (JsonHandler, TlsServer, add_identity_args, compact,  # noqa: E402
                      make_context, reset_state_dir, seal)

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

API_FAULTS = ("wrong-password", "unknown-user", "expired", "kick-out", "force-upgrade",
              "empty-peers", "closed-peers", "foreign-keys", "no-bik", "garbage", "http-500",
              "silence", "slow", "oversized")
GEO_FAULTS = ("missing-continent", "number-country", "array", "garbage", "http-500", "silence",
              "slow", "oversized")
# Far past any reply the client takes (4 MiB from the API, less from the rest).
OVERSIZED_BYTES = 64 * 1024 * 1024
KICK_OUT_MSG = "You've been kicked out! Please login again, thanks very much."


def closed_port():
    """A loopback port that nothing listens on: bound once by the system's choice, then let go."""
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
    finally:
        probe.close()


class Service:
    """Replies of the API, from the data file and the selected faults."""

    def __init__(self, args, deployment):
        with open(args.data, encoding="utf-8") as f:
            self.data = json.load(f)
        self.node = None
        if args.node:
            with open(args.node, encoding="utf-8") as f:
                self.node = json.load(f)
        self.state_dir = args.state_dir
        self.cli_faults = parse_fault_args(args.fault)
        self.posted_faults = {}
        self.obscurer = Obscurer(int(deployment["gfc_seed"]))
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.accounts = {a["email"]: a for a in self.data.get("accounts", [])}

    # --- faults -------------------------------------------------------------------------------

    def control_faults(self):
        """The faults of the control file <state-dir>/faults.json, read on every request."""
        if not self.state_dir:
            return {}
        path = os.path.join(self.state_dir, "faults.json")
        try:
            with open(path, encoding="utf-8") as f:
                faults = json.load(f)
            return faults if isinstance(faults, dict) else {}
        except (OSError, ValueError):
            return {}

    def fault_for(self, path, account=None):
        for source in (self.control_faults(), self.posted_faults, self.cli_faults,
                       (account or {}).get("faults", {})):
            fault = source.get(path) or source.get("*")
            if fault:
                return fault
        return None

    # --- request log --------------------------------------------------------------------------

    def record(self, entry):
        if not self.state_dir:
            return
        with self.lock, open(os.path.join(self.state_dir, "requests.jsonl"), "a",
                             encoding="utf-8") as f:
            f.write(compact(entry) + "\n")

    # --- API ----------------------------------------------------------------------------------

    def envelope(self, code, msg, api, **payload):
        reply = {"code": code, "msg": msg, "api": api}
        reply.update(payload)
        return reply

    def answer_api(self, path, body_text):
        """(reply object, fault) for one API request; fault names a transport-level fault."""
        try:
            body = json.loads(body_text) if body_text else {}
        except ValueError:
            body = None
        if not isinstance(body, dict):
            return self.envelope(902, "Error format", path), self.fault_for(path)
        account = self.accounts.get(body.get("email")) if isinstance(body.get("email"), str) \
            else None
        fault = self.fault_for(path, account)
        if isinstance(fault, dict):
            return None, fault
        if fault in ("unknown-user",):
            return self.envelope(901, "User unexists", path), None
        if fault == "kick-out":
            return self.envelope(501, KICK_OUT_MSG, path), None
        if path == "/open/ping":
            return self.envelope(200, "success", path), fault
        if path == "/open/pc/login":
            return self.login(body, account, fault), fault
        if path == "/open/pc/sync-nodes":
            return self.sync(body, account, fault), fault
        if path == "/open/pc/logout":
            if not isinstance(body.get("deviceId"), str) or not body["deviceId"]:
                return self.envelope(902, "Error format", path), fault
            return self.envelope(200, "success", path), fault
        return self.envelope(404, "Not Found", path), fault

    def login(self, body, account, fault):
        api = "/open/pc/login"
        if account is None:
            return self.envelope(901, "User unexists", api)
        if fault == "wrong-password" or body.get("password") != account.get("password"):
            return self.envelope(900, "Error password", api)
        status = "expired" if fault == "expired" else account.get("status", "normal")
        payload = {
            "isPaid": account.get("isPaid", False),
            "enableMsAppStore": account.get("enableMsAppStore", False),
            "devices": account.get("devices", []),
            "countries": [self.location(code) for code in account.get("countries", [])],
            "status": status,
        }
        if "defaultProtocol" in account:
            payload["defaultProtocol"] = account["defaultProtocol"]
        return self.envelope(200, "success", api, **payload)

    def location(self, code):
        for loc in self.data.get("locations", []):
            if loc.get("countryCode") == code:
                return loc
        raise KeyError("data file: unknown location " + code)

    def sync(self, body, account, fault):
        api = "/open/pc/sync-nodes"
        if account is None:
            return self.envelope(901, "User unexists", api)
        sync = dict(self.data.get("sync", {}))
        sync.update(account.get("sync", {}))
        if account.get("kick_out"):
            return self.envelope(501, KICK_OUT_MSG, api)
        status = "expired" if fault == "expired" else account.get("status", "normal")
        if fault == "force-upgrade":
            sync["desk_version"] = "99.9.9-99"
            sync["force_upgrade"] = "true"
        protocol = body.get("protocol")
        target = body.get("target_country_code") or (account.get("countries") or [""])[0]
        if target == "QZ":
            # The client's default location: the service picks the account's first location.
            target = (account.get("countries") or [""])[0]
        peers = [] if fault == "empty-peers" else self.peers(target, protocol)
        if fault == "closed-peers":
            for peer in peers:
                peer["ps_port"] = closed_port()
        reply = self.envelope(200, "success", api, status=status)
        reply["desk_version"] = sync.get("desk_version", "1.8.0-29")
        # The client keeps its node list while the data version stays; a list for another
        # location or for TUN mode is another list, so it gets a version of its own.
        version = sync.get("data_version", 1)
        if target != (account.get("countries") or [""])[0] or protocol == "tun":
            version += sum(ord(c) for c in "%s/%s" % (target, protocol))
        if fault == "closed-peers":
            version += 1
        reply["data_version"] = version
        for key in ("expire_time", "upgrade_url", "upgrade_content", "force_upgrade"):
            if key in sync:
                reply[key] = sync[key]
        reply["peers"] = peers
        return reply

    def peers(self, country_code, protocol):
        peers = []
        for entry in self.data.get("nodes", []):
            if entry.get("country_code") != country_code:
                continue
            peers.append(self.peer(entry, protocol))
        return peers

    def peer(self, entry, protocol):
        node = dict(entry)
        if entry.get("from_node") and self.node:
            obfs = entry.get("obfs")
            node.update({
                "ip": self.node["ip"],
                "ps_port": self.node["obfs_port"] if obfs else self.node["ss_port"],
                "encryption": self.node["method"],
                "password": self.node["password"],
                "obfs_host": self.node.get("obfs_host", ""),
                "obfs": self.node.get("obfs", obfs) if obfs else "",
                "trojan_port": self.node.get("trojan_port", 0),
                "trojan_password": self.node.get("trojan_password", ""),
                "trojan_domain": self.node.get("trojan_domain", self.node["ip"]),
            })
        if protocol == "trojan" and node.get("trojan_port"):
            # The client probes "ps_port" before it connects; for trojan that is the trojan port.
            node["ps_port"] = node["trojan_port"]
        peer = {
            "ip": node["ip"],
            "ps_port": node["ps_port"],
            "encryption": node["encryption"],
            "stamp": self.obscurer.obscure(node["password"]),
            "country_name": node["country_name"],
        }
        if node.get("obfs"):
            peer["obfs_param"] = "obfs=%s;obfs-host=%s" % (node["obfs"], node.get("obfs_host", ""))
        if node.get("trojan_port"):
            peer["trojan"] = {
                "trojan_port": node["trojan_port"],
                "trojan_workload": node.get("trojan_workload", 0),
                "trojan_encryption_enabled": False,
                "trojan_websocket_enabled": False,
                "trojan_mux_enabled": False,
                "trojan_scheme": "trojan",
                "trojan_domain": node.get("trojan_domain", node["ip"]),
                "trojan_password": node["trojan_password"],
            }
        return peer

    def seal(self, reply_text, bik, botk, fault):
        """The reply body: a pre-key message to the request's keys (or to others')."""
        if fault == "foreign-keys":
            stranger = olm.Account()
            stranger.generate_one_time_keys(1)
            bik = stranger.identity_keys["curve25519"]
            botk = next(iter(stranger.one_time_keys["curve25519"].values()))
        return seal(reply_text, bik, botk)

    # --- geolocation --------------------------------------------------------------------------

    def answer_geo(self, query):
        """(status, body bytes) of a geolocation request."""
        keys = urllib.parse.parse_qs(query).get("api-key", [])
        if keys != [self.data.get("geolocation_api_key")]:
            return 401, compact({"error": "invalid api-key"}).encode()
        fault = self.fault_for("geo")
        geo = dict(self.data.get("geolocation", {}))
        if fault == "missing-continent":
            geo.pop("continent_code", None)
        elif fault == "number-country":
            geo["country_code"] = 49
        elif fault == "array":
            return 200, compact([geo]).encode()
        elif fault == "garbage":
            return 200, b"\x8f<html>not json"
        elif fault == "http-500":
            return 500, b"Internal Server Error"
        return 200, compact(geo).encode()


def parse_fault_args(values):
    faults = {}
    for value in values or []:
        path, _, fault = value.rpartition("=")
        faults[path or "*"] = fault
    return faults


class Handler(JsonHandler):
    server_version = "TavrinStandin/1.0"

    def hold_silent(self):
        # Keep the connection open without answering until the service stops.
        self.server.service.stopping.wait(600)
        self.close_connection = True

    def send_oversized(self, headers=()):
        # A body of OVERSIZED_BYTES, streamed without a declared length (it ends when the
        # connection does), so the client has to stop reading by itself.
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.close_connection = True
        chunk = b"A" * 65536
        try:
            for _ in range(OVERSIZED_BYTES // len(chunk)):
                self.wfile.write(chunk)
        except OSError:
            pass  # the client gave up on it

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def control_request(self, method, raw):
        """POST a JSON object of faults (as in the control file) to replace them; GET shows them."""
        service = self.server.service
        if method == "POST":
            try:
                faults = json.loads(raw or b"{}")
            except ValueError:
                faults = None
            if not isinstance(faults, dict):
                return self.send(400, b'{"error":"a JSON object of faults"}')
            service.posted_faults = faults
        return self.send(200, compact(service.posted_faults).encode())

    def handle_any(self, method):
        service = self.server.service
        raw = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        entry = {"host": self.server.server_address[0], "method": method, "path": url.path,
                 "query": url.query, "bik": self.headers.get("BIK"),
                 "botk": self.headers.get("BOTK"),
                 "content_type": self.headers.get("Content-Type"),
                 "body": raw.decode("utf-8", "replace")}
        service.record(entry)
        if self.server.geo and url.path == "/standin/faults":
            return self.control_request(method, raw)
        if self.server.geo:
            if service.fault_for("geo") == "silence":
                return self.hold_silent()
            if service.fault_for("geo") == "slow":
                time.sleep(0.5)
            if service.fault_for("geo") == "oversized":
                return self.send_oversized()
            status, body = service.answer_geo(url.query)
            return self.send(status, body)
        reply, fault = service.answer_api(url.path, raw.decode("utf-8", "replace"))
        bik, botk = self.headers.get("BIK"), self.headers.get("BOTK")
        if isinstance(fault, dict):
            # A reply given by the test: an HTTP status alone, or any JSON value, sealed.
            if "status" in fault:
                return self.send(int(fault["status"]), b"")
            reply, fault = fault.get("envelope"), None
        if fault == "silence":
            return self.hold_silent()
        if fault == "slow":
            time.sleep(0.5)
        if fault == "http-500":
            return self.send(500, b"Internal Server Error")
        if not bik or not botk:
            return self.send(400, b"Missing BIK/BOTK")
        if fault == "oversized":
            return self.send_oversized([("BIK", bik)])
        if fault == "garbage":
            body = bytes(random.getrandbits(8) for _ in range(64))
        else:
            try:
                body = service.seal(compact(reply), bik, botk, fault)
            except olm.OlmSessionError:
                return self.send(400, b"Bad BIK/BOTK")
        headers = [] if fault == "no-bik" else [("BIK", bik)]
        self.send(200, body, headers)


class Server(TlsServer):
    def __init__(self, address, context, service, geo):
        self.service = service
        self.geo = geo
        super().__init__(address, context, Handler)


class PortTaken(Exception):
    pass


def listen_all(addresses, service, patience=150):
    """Servers on every address; a port still held by someone else is retried for a while."""
    deadline = time.monotonic() + patience
    told = False
    while True:
        servers = []
        try:
            for address, context, geo in addresses:
                servers.append(Server(address, context, service, geo))
            return servers
        except OSError as err:
            for server in servers:
                server.server_close()
            if err.errno != errno.EADDRINUSE:
                raise
            if time.monotonic() > deadline:
                raise PortTaken("%s:%d" % address) from err
            if not told:
                print("waiting for %s:%d to be free" % address, flush=True)
                told = True
            time.sleep(0.5)


def default_lock_file():
    """The lock of this network namespace: the fixed ports are the namespace's own, so stand-ins
    in separate namespaces never collide and need not wait for each other."""
    try:
        namespace = os.stat("/proc/self/ns/net").st_ino
    except OSError:
        namespace = 0
    return "/tmp/tavrin-service-standin-net%d.lock" % namespace


def take_lock(path, wait):
    """Holds the lock file for the life of the process; None when another holds it and `wait`
    is off. The holder's pid is written into it, so that a refused start can name it."""
    lock = open(path, "a+")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        if not wait:
            return None
        print("waiting for the service stand-in already running to stop", flush=True)
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        signal.signal(signal.SIGINT, lambda *_: sys.exit(0))
        fcntl.flock(lock, fcntl.LOCK_EX)
    lock.truncate(0)
    lock.write(str(os.getpid()))
    lock.flush()
    return lock


def lock_holder(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().strip() or "?"
    except OSError:
        return "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(HERE, "data.json"))
    parser.add_argument("--node", help="node.json of the loopback stand-in node")
    parser.add_argument("--state-dir", help="request log, control file and ready mark")
    parser.add_argument("--deployment", default=os.path.join(REPO, "deploy", "deployment.json"))
    parser.add_argument("--pki", default=os.path.join(REPO, "deploy", "dev-pki"))
    add_identity_args(parser)
    parser.add_argument("--lock-file", default=default_lock_file(),
                        help="held while running; a second stand-in in the same network "
                        "namespace waits for it")
    parser.add_argument("--no-wait", action="store_true",
                        help="when another stand-in holds the lock or a port is taken, say so "
                        "and exit with status 3 instead of waiting")
    parser.add_argument("--fault", action="append", metavar="[PATH=]FAULT",
                        help="answer PATH (default every path) with FAULT: "
                        + ", ".join(API_FAULTS) + "; PATH 'geo': " + ", ".join(GEO_FAULTS))
    parser.add_argument("--seeds", action="store_true",
                        help="also run the seed servers of seeds.py (state files seed-*)")
    args = parser.parse_args()

    with open(args.deployment, encoding="utf-8") as f:
        deployment = json.load(f)

    # The ports are fixed, and stand-ins of several checkouts may be started on one machine:
    # wait for the one running to stop instead of failing to listen. The state folder is cleared
    # only once the lock is held, so a stand-in that waits or gives up leaves the running one's
    # ready mark and request log alone.
    lock = take_lock(args.lock_file, not args.no_wait)
    if lock is None:
        print("another service stand-in (pid %s) runs in this network namespace and holds its "
              "ports; lock file %s" % (lock_holder(args.lock_file), args.lock_file), flush=True)
        sys.exit(3)
    reset_state_dir(args.state_dir, ("ready", "requests.jsonl"))
    service = Service(args, deployment)

    port = int(deployment["api_port"])
    geo_host = urllib.parse.urlsplit(deployment["geolocation_root"])
    api_context = make_context(args, True)
    geo_context = make_context(args, False)
    addresses = [((host, port), api_context, False) for host in deployment["api_hosts"]]
    addresses.append(((geo_host.hostname, geo_host.port or 443), geo_context, True))
    try:
        servers = listen_all(addresses, service, 0 if args.no_wait else 150)
    except PortTaken as err:
        print("port %s is taken by another program" % err, flush=True)
        sys.exit(3)

    def stop(_signum, _frame):
        service.stopping.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.seeds:
        import seeds  # noqa: E402
        seed_servers = seeds.make_servers(deployment, args, service.stopping)
    else:
        seed_servers = []
    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.1},
                                daemon=True) for s in servers + seed_servers]
    for t in threads:
        t.start()
    addresses = " ".join("%s:%d" % s.server_address[:2] for s in servers[:-1])
    print("service stand-in listening: API %s, geolocation %s:%d" %
          (addresses, *servers[-1].server_address[:2]), flush=True)
    if seed_servers:
        print("seed servers listening: %s" %
              " ".join("%s:%d" % s.server_address[:2] for s in seed_servers), flush=True)
    if args.state_dir:
        ready = os.path.join(args.state_dir, "ready")
        with open(ready + ".tmp", "w") as f:
            f.write(str(os.getpid()))
        os.replace(ready + ".tmp", ready)
    while not service.stopping.wait(0.5):
        pass
    for s in servers + seed_servers:
        s.shutdown()
        s.server_close()
    print("service stand-in stopped", flush=True)


if __name__ == "__main__":
    main()
