"""Speaks the helper's loopback protocol with Debian's python3-olm and the standard library
only, none of our own RPC code, against the built TavrinVPNHelper on 127.0.0.1:15866.

Usage: helper_wire_test.py <MacOS folder of the bundle>
"""
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import olm

HOST, PORT = "127.0.0.1", 15866
MACOS_DIR = None


def wait_for(predicate, timeout=20.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


class Helper:
    """The built helper, started with its own record folder and stopped with everything it
    started, also when a test fails."""

    def __init__(self):
        self.record_dir = tempfile.mkdtemp(prefix="tavrin-wire-")
        env = dict(os.environ, TAVRIN_STANDIN_RECORD_DIR=self.record_dir)
        self.process = subprocess.Popen(
            [os.path.join(MACOS_DIR, "TavrinVPNHelper")], stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, env=env, cwd=self.record_dir)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        try:
            wait_for(lambda: any(line.startswith("Server Up: ") for line in self.lines),
                     what="Server Up")
            wait_for(self._accepts, what="the port")
        except BaseException:
            self.close()
            raise

    def _read(self):
        for raw in self.process.stdout:
            self.lines.append(raw.decode(errors="replace").rstrip("\n"))

    def _accepts(self):
        try:
            socket.create_connection((HOST, PORT), timeout=1).close()
            return True
        except OSError:
            return False

    def records(self):
        path = os.path.join(self.record_dir, "TavrinVPNConfusionS.log")
        if not os.path.exists(path):
            return []
        with open(path) as handle:
            return [json.loads(line) for line in handle if line.strip()]

    def close(self):
        self.process.kill()
        self.process.wait()
        self.reader.join()
        self.process.stdout.close()
        for entry in self.records():
            try:
                os.killpg(entry["pid"], signal.SIGKILL)
            except (KeyError, ProcessLookupError, PermissionError):
                pass
        shutil.rmtree(self.record_dir, ignore_errors=True)


def post(path, body, headers=None, content_type="application/json"):
    connection = http.client.HTTPConnection(HOST, PORT, timeout=10)
    all_headers = {"Content-Type": content_type}
    all_headers.update(headers or {})
    connection.request("POST", path, body=body.encode(), headers=all_headers)
    reply = connection.getresponse()
    result = (reply.status, reply.getheader("Content-Type"), reply.read().decode(),
              reply.getheader("EXCEPTION_WHAT"))
    connection.close()
    return result


def get_keys():
    status, content_type, body, _ = post("/get-keys", "{}")
    assert status == 200 and content_type == "application/json", (status, content_type)
    return body


def encrypted_call(path, request_text):
    """One call as the protocol describes it; returns status, content type and the reply
    decrypted with this caller's own receiving account."""
    keys = json.loads(get_keys())
    sender = olm.Account()
    message = olm.OutboundSession(sender, keys["OIK"], keys["OOT"]).encrypt(request_text)
    receiver = olm.Account()
    receiver.generate_one_time_keys(1)
    headers = {
        "OIK": receiver.identity_keys["curve25519"],
        "OOT": next(iter(receiver.one_time_keys["curve25519"].values())),
        "OIKB": keys["OIK"],
    }
    status, content_type, body, _ = post(path, message.ciphertext, headers, "text/plain")
    reply = olm.OlmPreKeyMessage(body)
    text = olm.InboundSession(receiver, reply).decrypt(reply)
    return status, content_type, text


class WireProtocol(unittest.TestCase):
    def setUp(self):
        self.helper = Helper()

    def tearDown(self):
        self.helper.close()

    def test_get_keys_answers_compact_json_with_two_keys(self):
        body = get_keys()
        keys = json.loads(body)
        self.assertEqual(list(keys), ["OIK", "OOT"])
        self.assertEqual(body, json.dumps(keys, separators=(",", ":")))
        self.assertEqual([len(keys["OIK"]), len(keys["OOT"])], [43, 43])

    def test_encrypted_clear_dns_cache_answers_ok_and_flushes(self):
        self.assertEqual(encrypted_call("/clear-dns-cache", "{}"), (200, "text/plain", "OK"))
        log = os.path.join(self.helper.record_dir, "dscacheutil.log")
        with open(log) as handle:
            self.assertIn("dscacheutil -flushcache", handle.read())

    def test_encrypted_tun_mode_replies_are_the_endpoint_texts(self):
        cases = [({"op": "dance"}, "Error op: dance"), ({"op": 1}, "Param Empty: op"),
                 ({"op": "run"}, "Param Error: exePath"), ({"op": "stop"}, "OK")]
        for request, reply in cases:
            self.assertEqual(encrypted_call("/tun-mode", json.dumps(request))[2], reply)

    def test_run_and_stop_drive_the_core(self):
        core = os.path.join(MACOS_DIR, "TavrinVPNConfusionS")
        # The helper runs only configurations of the shape the client builds.
        config = json.dumps({"dns": {"servers": [{"address": "223.5.5.5", "tag": "local"}]},
                             "inbounds": [{"interface_name": "utun91", "type": "tun"}],
                             "outbounds": [{"tag": "direct", "type": "direct"}],
                             "route": {"rule_set": [{"path": "geosite.dat", "type": "local"}]}},
                            separators=(",", ":"))
        request = json.dumps({"configJson": config, "exePath": core, "op": "run"},
                             separators=(",", ":"), sort_keys=True)
        self.assertEqual(encrypted_call("/tun-mode", request)[2], "OK")
        start = wait_for(lambda: [e for e in self.helper.records() if e["event"] == "start"],
                         what="core start")[0]
        self.assertEqual(start["args"], [os.path.realpath(core), "service"])
        self.assertEqual(start["stdin"], config + "\n")
        self.assertEqual(encrypted_call("/tun-mode", json.dumps({"op": "stop"}))[2], "OK")
        wait_for(lambda: [e for e in self.helper.records() if e["event"] == "sigint"],
                 what="SIGINT at the core")
        wait_for(lambda: "TavrinVPNConfusionS return: 0 (success)" in self.helper.lines,
                 what="the core's exit")
        self.assertIn("TavrinVPNConfusionS process killed", self.helper.lines)


if __name__ == "__main__":
    MACOS_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
