#!/usr/bin/python3
"""Local stand-in of the TavrinVPN seed servers.

Listens with HTTPS (TLS 1.2 only, client certificate of a development CA required) on every seed
address of deploy/deployment.json at the seed port (127.0.1.1-10:11000) and answers "/ping",
"/find_seeds" and "/find_webservers" the way the client's server-list health check expects: a
JSON object sealed as an Olm pre-key message to the request's BIK/BOTK keys, BIK echoed.

Run on its own, or inside the API stand-in with `service.py --seeds`.

State directory (--state-dir): "seed-requests.jsonl" (one line per request: host, method, path,
bik), "seed-ready" (written once listening) and the control file "seed-faults.json", read on
every request: a JSON object from "<host><path>", "<host>", "<path>" or "*" (first match wins)
to a fault: "http-500", "silence" (no answer until the stand-in stops), "garbage" (a body that
does not decrypt), "no-bik" (no BIK reply header), {"status": N} (that HTTP status, empty body)
or {"envelope": VALUE} (VALUE sealed as the reply).
"""

import argparse
import json
import os
import random
import signal
import sys
import threading
import urllib.parse

import olm

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tls_http import (JsonHandler, TlsServer, add_identity_args, compact,  # noqa: E402
                      make_context, reset_state_dir, seal)

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))


class Seeds:
    """Replies of the seed servers and the state-directory bookkeeping."""

    def __init__(self, deployment, state_dir, stopping):
        self.state_dir = state_dir
        self.stopping = stopping
        self.lock = threading.Lock()
        self.seed_servers = list(deployment["seed_servers"])
        self.web_servers = list(deployment["api_hosts"])
        self.domain = "https://%s/" % deployment["product_web_host"]

    def fault_for(self, host, path):
        if not self.state_dir:
            return None
        try:
            with open(os.path.join(self.state_dir, "seed-faults.json"), encoding="utf-8") as f:
                faults = json.load(f)
        except (OSError, ValueError):
            return None
        if not isinstance(faults, dict):
            return None
        for key in (host + path, host, path, "*"):
            if key in faults:
                return faults[key]
        return None

    def record(self, entry):
        if not self.state_dir:
            return
        with self.lock, open(os.path.join(self.state_dir, "seed-requests.jsonl"), "a",
                             encoding="utf-8") as f:
            f.write(compact(entry) + "\n")

    def answer(self, path):
        """(HTTP status, reply object) of one request."""
        if path == "/ping":
            return 200, {"message": "OK"}
        if path == "/find_seeds":
            return 200, {"message": "OK", "peers": [{"ip": ip} for ip in self.seed_servers],
                         "domain": self.domain}
        if path == "/find_webservers":
            return 200, {"message": "OK", "peers": [{"ip": ip} for ip in self.web_servers]}
        return 404, None


class Handler(JsonHandler):
    server_version = "TavrinSeedStandin/1.0"

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def handle_any(self, method):
        seeds = self.server.seeds
        self.read_body()
        host = self.server.server_address[0]
        path = urllib.parse.urlsplit(self.path).path
        bik, botk = self.headers.get("BIK"), self.headers.get("BOTK")
        seeds.record({"host": host, "method": method, "path": path, "bik": bik})
        fault = seeds.fault_for(host, path)
        status, reply = seeds.answer(path)
        if isinstance(fault, dict):
            if "status" in fault:
                return self.send(int(fault["status"]), b"")
            status, reply, fault = 200, fault.get("envelope"), None
        if fault == "silence":
            # Keep the connection open without answering until the stand-in stops.
            seeds.stopping.wait(600)
            self.close_connection = True
            return None
        if fault == "http-500":
            return self.send(500, b"Internal Server Error")
        if status != 200:
            return self.send(status, b"")
        if not bik or not botk:
            return self.send(400, b"Missing BIK/BOTK")
        if fault == "garbage":
            body = bytes(random.getrandbits(8) for _ in range(64))
        else:
            try:
                body = seal(compact(reply), bik, botk)
            except olm.OlmSessionError:
                return self.send(400, b"Bad BIK/BOTK")
        return self.send(200, body, [] if fault == "no-bik" else [("BIK", bik)])


class Server(TlsServer):
    def __init__(self, address, context, seeds):
        self.seeds = seeds
        super().__init__(address, context, Handler)


def make_servers(deployment, args, stopping):
    """One listening server per seed address; not yet serving."""
    seeds = Seeds(deployment, args.state_dir, stopping)
    context = make_context(args)
    port = int(deployment["seed_port"])
    return [Server((host, port), context, seeds) for host in deployment["seed_servers"]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state-dir", help="request log, control file and ready mark")
    parser.add_argument("--deployment", default=os.path.join(REPO, "deploy", "deployment.json"))
    parser.add_argument("--pki", default=os.path.join(REPO, "deploy", "dev-pki"))
    add_identity_args(parser)
    args = parser.parse_args()

    with open(args.deployment, encoding="utf-8") as f:
        deployment = json.load(f)
    reset_state_dir(args.state_dir, ("seed-ready", "seed-requests.jsonl"))
    stopping = threading.Event()
    servers = make_servers(deployment, args, stopping)

    def stop(_signum, _frame):
        stopping.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    for s in servers:
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.1},
                         daemon=True).start()
    print("seed stand-in listening: %s" %
          " ".join("%s:%d" % s.server_address[:2] for s in servers), flush=True)
    if args.state_dir:
        ready = os.path.join(args.state_dir, "seed-ready")
        with open(ready + ".tmp", "w") as f:
            f.write(str(os.getpid()))
        os.replace(ready + ".tmp", ready)
    while not stopping.wait(0.5):
        pass
    for s in servers:
        s.shutdown()
        s.server_close()
    print("seed stand-in stopped", flush=True)


if __name__ == "__main__":
    main()
