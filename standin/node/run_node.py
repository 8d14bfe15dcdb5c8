#!/usr/bin/python3
"""Loopback stand-in of one service node: shadowsocks, shadowsocks behind the HTTP obfuscator,
and trojan with a self-signed certificate, each on a free port of 127.0.0.1.

    run_node.py --state-dir DIR

When every server accepts connections, writes DIR/node.json (see README.md), prints
"node up: DIR/node.json" and runs until SIGTERM or SIGINT, then stops all its servers. The
servers' logs are DIR/ss-server.log, DIR/obfs-server.log and DIR/trojan.log; they name every
destination a client asked for.
"""
import argparse
import ctypes
import json
import os
import secrets
import signal
import socket
import subprocess
import sys
import time

METHOD = "chacha20-ietf-poly1305"
OBFS = "http"
OBFS_HOST = "cdn.tavrin-node.test"
PR_SET_PDEATHSIG = 1


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def die_with_parent():
    # The servers must not outlive the node, even when it is killed without warning.
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class Node:
    def __init__(self, state_dir):
        self.dir = state_dir
        self.children = []

    def spawn(self, name, args):
        log = open(os.path.join(self.dir, name + ".log"), "ab")
        child = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT, preexec_fn=die_with_parent)
        self.children.append((name, child))
        return child

    def wait_listening(self, name, child, port, deadline):
        while time.monotonic() < deadline:
            if child.poll() is not None:
                raise RuntimeError(f"{name} exited with {child.returncode}")
            if accepts(port):
                return
            time.sleep(0.05)
        raise RuntimeError(f"{name} did not listen on {port}")

    def make_certificate(self):
        cert = os.path.join(self.dir, "cert.pem")
        key = os.path.join(self.dir, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return cert, key

    def start(self):
        # A password that is not valid base64 survives the service's key obscuring unchanged.
        password = "node-" + secrets.token_hex(8)
        trojan_password = "trojan-" + secrets.token_hex(8)
        ss_port, obfs_port, trojan_port = free_port(), free_port(), free_port()
        while len({ss_port, obfs_port, trojan_port}) < 3:
            obfs_port, trojan_port = free_port(), free_port()
        cert, key = self.make_certificate()
        trojan_conf = os.path.join(self.dir, "trojan-server.json")
        with open(trojan_conf, "w") as f:
            json.dump({"run_type": "server", "local_addr": "127.0.0.1", "local_port": trojan_port,
                       "remote_addr": "127.0.0.1", "remote_port": free_port(),
                       "password": [trojan_password], "log_level": 1,
                       "ssl": {"cert": cert, "key": key}}, f)

        deadline = time.monotonic() + 15
        servers = [
            ("ss-server", ["ss-server", "-s", "127.0.0.1", "-p", str(ss_port), "-k", password,
                           "-m", METHOD, "-u", "-v"], ss_port),
            ("obfs-server", ["obfs-server", "-s", "127.0.0.1", "-p", str(obfs_port),
                             "--obfs", OBFS, "-r", f"127.0.0.1:{ss_port}", "-v"], obfs_port),
            ("trojan", ["trojan", "-c", trojan_conf], trojan_port),
        ]
        for name, args, port in servers:
            self.wait_listening(name, self.spawn(name, args), port, deadline)

        node = {"ip": "127.0.0.1", "method": METHOD, "password": password,
                "ss_port": ss_port, "obfs_port": obfs_port, "obfs": OBFS,
                "obfs_host": OBFS_HOST, "trojan_port": trojan_port,
                "trojan_password": trojan_password, "trojan_domain": "127.0.0.1",
                "trojan_cert": cert}
        path = os.path.join(self.dir, "node.json")
        with open(path + ".tmp", "w") as f:
            json.dump(node, f, indent=1)
        os.replace(path + ".tmp", path)
        print("node up: " + path, flush=True)

    def stop(self):
        for _, child in self.children:
            if child.poll() is None:
                child.terminate()
        for _, child in self.children:
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state-dir", required=True)
    state_dir = os.path.abspath(parser.parse_args().state_dir)
    os.makedirs(state_dir, exist_ok=True)

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))
    node = Node(state_dir)
    try:
        node.start()
        while not stopping:
            for name, child in node.children:
                if child.poll() is not None:
                    raise RuntimeError(f"{name} exited with {child.returncode}")
            time.sleep(0.2)
        return 0
    except RuntimeError as e:
        print("node failed: " + str(e), file=sys.stderr, flush=True)
        return 1
    finally:
        node.stop()


if __name__ == "__main__":
    sys.exit(main())
