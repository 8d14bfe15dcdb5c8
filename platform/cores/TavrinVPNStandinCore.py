"""Shared machinery of the core stand-ins (platform/cores/TavrinVPN*).

A stand-in core turns what the client hands it (command line, standard input) into the command
line of a Debian core and runs that core as its child, with the stand-in's own path as the
child's argv[0], so that the running core looks like ours to process listings. The child dies
with the stand-in (PR_SET_PDEATHSIG), so killing the stand-in kills the core.

When TAVRIN_STANDIN_RECORD_DIR is set, a stand-in named NAME records there:
  NAME.argv.json  its own arguments (JSON array, program name excluded)
  NAME.stdin      the bytes received on standard input, as they arrive
  NAME.exec.json  the command line of the Debian core it ran (JSON array)
  NAME.log        the Debian core's standard output and error
  starts.log      one line "NAME PID" per start, in start order (shared by all stand-ins)
Without it, the core's output goes to the stand-in's own standard error.
Once the core listens, the stand-in prints "NAME up HOST:PORT" on standard output.
"""
import ctypes
import json
import os
import signal
import socket
import subprocess
import sys
import time

PR_SET_PDEATHSIG = 1


class Standin:
    def __init__(self, name):
        self.name = name
        self.own_path = os.path.abspath(sys.argv[0])
        self.record_dir = os.environ.get("TAVRIN_STANDIN_RECORD_DIR") or None
        self.child = None
        if self.record_dir:
            os.makedirs(self.record_dir, exist_ok=True)
            self.write("argv.json", json.dumps(sys.argv[1:]).encode())
            self.write("stdin", b"")
            with open(os.path.join(self.record_dir, "starts.log"), "a") as f:
                f.write(f"{name} {os.getpid()}\n")

    def write(self, suffix, data, mode="wb"):
        if self.record_dir:
            with open(os.path.join(self.record_dir, f"{self.name}.{suffix}"), mode) as f:
                f.write(data)

    def record_stdin(self, data):
        self.write("stdin", data, "ab")

    def read_stdin_to_end(self):
        data = b""
        while True:
            chunk = os.read(0, 65536)
            if not chunk:
                return data
            data += chunk
            self.record_stdin(chunk)

    def fail(self, message, code=2):
        print(f"{self.name}: {message}", file=sys.stderr, flush=True)
        sys.exit(code)

    def run(self, program, args, host, port):
        """Runs the Debian core, reports when it listens on host:port, and lasts as long as it."""
        self.write("exec.json", json.dumps([program] + args).encode())
        out = sys.stderr
        if self.record_dir:
            out = open(os.path.join(self.record_dir, f"{self.name}.log"), "ab")

        def die_with_parent():
            ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)

        self.child = subprocess.Popen([self.own_path] + args, executable=program,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                      preexec_fn=die_with_parent)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, self.forward)
        deadline = time.monotonic() + 20
        while self.child.poll() is None and time.monotonic() < deadline:
            try:
                with socket.create_connection((host, port), timeout=0.5):
                    print(f"{self.name} up {host}:{port}", flush=True)
                    break
            except OSError:
                # Often: the client may be waiting for this line before it goes on.
                time.sleep(0.005)
        sys.exit(self.child.wait())

    def forward(self, signum, _frame):
        if self.child and self.child.poll() is None:
            self.child.send_signal(signum)


def parse_counted_line(standin, data):
    """The obfuscator and tunnel line: the item count, a tab, then the tab-separated items."""
    items = data.decode("utf-8").split("\t")
    if not items or not items[0].isdigit() or int(items[0]) != len(items) - 1:
        standin.fail(f"malformed standard-input line {data!r}")
    return items[1:]
