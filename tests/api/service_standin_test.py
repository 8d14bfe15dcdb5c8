"""The service stand-in's start-up when it cannot have its fixed ports: with --no-wait it says why
(which port is taken, or which stand-in holds them) and exits with status 3, and its lock belongs
to the network namespace, so a stand-in in another namespace starts beside it.

Usage: service_standin_test.py <folder of service.py>
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SERVICE_DIR = None


def service_command(state_dir, *extra):
    return [sys.executable, os.path.join(SERVICE_DIR, "service.py"), "--state-dir", state_dir,
            *extra]


def wait_ready(state_dir, process, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(os.path.join(state_dir, "ready")):
            return True
        if process.poll() is not None:
            return False
        time.sleep(0.1)
    return False


class Standin:
    """A stand-in started for one test and stopped when it ends, also on failure."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True,
                                        start_new_session=True)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(5)
        self.process.stdout.close()


class RefusedStart(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tavrin-service-standin-test-")
        self.standins = []

    def tearDown(self):
        for standin in reversed(self.standins):
            standin.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, command):
        standin = Standin(command)
        self.standins.append(standin)
        return standin

    def run_no_wait(self, name):
        state = os.path.join(self.dir, name)
        done = subprocess.run(service_command(state, "--no-wait"), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        self.assertFalse(os.path.exists(os.path.join(state, "ready")), done.stdout)
        return done

    def test_a_taken_port_is_named(self):
        for host in ("127.0.0.1", "127.0.0.3", "127.0.0.4"):
            with self.subTest(host=host):
                holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                try:
                    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    holder.bind((host, 9443))
                    holder.listen()
                    done = self.run_no_wait("taken-" + host)
                finally:
                    holder.close()
                self.assertEqual(done.returncode, 3, done.stdout)
                self.assertIn("port %s:9443 is taken by another program" % host, done.stdout)

    def test_a_running_standin_is_named_with_its_pid(self):
        first_state = os.path.join(self.dir, "first")
        first = self.start(service_command(first_state))
        self.assertTrue(wait_ready(first_state, first.process), "the first stand-in did not start")
        done = self.run_no_wait("second")
        self.assertEqual(done.returncode, 3, done.stdout)
        self.assertIn("another service stand-in (pid %d) runs in this network namespace"
                      % first.process.pid, done.stdout)
        self.assertIsNone(first.process.poll(), "the running stand-in must not be disturbed")

    def test_a_refused_standin_leaves_the_running_ones_state_alone(self):
        state = os.path.join(self.dir, "shared")
        first = self.start(service_command(state))
        self.assertTrue(wait_ready(state, first.process), "the first stand-in did not start")
        log = os.path.join(state, "requests.jsonl")
        with open(log, "a", encoding="utf-8") as f:
            f.write("{}\n")
        done = subprocess.run(service_command(state, "--no-wait"), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        self.assertEqual(done.returncode, 3, done.stdout)
        self.assertTrue(os.path.exists(os.path.join(state, "ready")), "ready mark wiped")
        with open(log, encoding="utf-8") as f:
            self.assertEqual(f.read(), "{}\n", "request log wiped")

    def test_the_lock_belongs_to_the_network_namespace(self):
        sys.path.insert(0, SERVICE_DIR)
        import service  # noqa: E402
        namespace = os.stat("/proc/self/ns/net").st_ino
        self.assertEqual(service.default_lock_file(),
                         "/tmp/tavrin-service-standin-net%d.lock" % namespace)
        if subprocess.run(["unshare", "-n", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no right to make a network namespace here")
        first_state = os.path.join(self.dir, "here")
        first = self.start(service_command(first_state))
        self.assertTrue(wait_ready(first_state, first.process), "the first stand-in did not start")
        # Same ports, another namespace: no collision, so no waiting and no refusal.
        other_state = os.path.join(self.dir, "elsewhere")
        script = "ip link set lo up && exec " + " ".join(
            "'%s'" % part for part in service_command(other_state, "--no-wait"))
        other = self.start(["unshare", "-n", "sh", "-c", script])
        self.assertTrue(wait_ready(other_state, other.process, 30.0),
                        "a stand-in in another network namespace was held back")


if __name__ == "__main__":
    SERVICE_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
