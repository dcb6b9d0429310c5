"""A private olad for the tests and the benchmarks: its own scratch configuration
directory with every plugin off but the Dummy one, no web server, no DNS-SD, its
RPC port of its own on 127.0.0.1.  olad refuses to run as root, so as root it runs
as nobody.  Nothing it does sends to any address but 127.0.0.1 (the E1.31 and
Art-Net plugins, which cannot be kept on loopback, stay off).

    python3 ola_daemon.py start STATE_FILE    (a CTest fixture: notes port and pid)
    python3 ola_daemon.py stop STATE_FILE
"""

import json
import os
import pwd
import grp
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PLUGINS = ("artnet", "dummy", "e131", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst",
           "opendmx", "openpixelcontrol", "osc", "pathport", "renard", "sandnet", "shownet", "spi",
           "stageprofi", "uartdmx", "usbdmx", "usbserial", "dmx4linux", "nanoleaf")
SKIP_MESSAGE = "olad is not installed"


def olad_available():
    return shutil.which("olad") is not None


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepting(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def _as_nobody():
    """The prefix that starts olad as nobody when we are root, and the ids to give
    its configuration directory."""
    if os.geteuid() != 0:
        return [], None
    user = pwd.getpwnam("nobody")
    try:
        group = grp.getgrnam("nogroup").gr_gid
        group_name = "nogroup"
    except KeyError:
        group, group_name = user.pw_gid, str(user.pw_gid)
    return (["setpriv", "--reuid=nobody", "--regid=" + group_name, "--clear-groups"],
            (user.pw_uid, group))


class Olad:
    """One olad process.  start() waits until its RPC port accepts connections."""

    def __init__(self, port=None, config_dir=None):
        self.port = port
        self.config_dir = config_dir
        self.process = None
        self._own_dir = config_dir is None

    def _prepare(self):
        prefix, ids = _as_nobody()
        if self.config_dir is None:
            self.config_dir = tempfile.mkdtemp(prefix="garland-olad-")
        for name in PLUGINS:
            with open(os.path.join(self.config_dir, "ola-%s.conf" % name), "w") as f:
                f.write("enabled = %s\n" % ("true" if name == "dummy" else "false"))
        if ids is not None:
            os.chmod(self.config_dir, 0o755)
            for entry in [self.config_dir] + [os.path.join(self.config_dir, n)
                                              for n in os.listdir(self.config_dir)]:
                os.chown(entry, *ids)
        return prefix

    def start(self, timeout=10.0):
        prefix = self._prepare()
        for _ in range(5):
            port = self.port or free_port()
            log = open(os.path.join(self.config_dir, "olad.log"), "ab")
            self.process = subprocess.Popen(
                prefix + ["olad", "--config-dir", self.config_dir, "--no-http",
                          "--no-register-with-dns-sd", "--rpc-port", str(port), "-l", "2"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
            log.close()
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline and self.process.poll() is None:
                if accepting(port):
                    self.port = port
                    return self
                time.sleep(0.01)
            self.stop()
            if self.port:  # a fixed port that will not come up: no second try
                break
        raise RuntimeError("olad did not start; see %s/olad.log" % self.config_dir)

    @property
    def pid(self):
        return self.process.pid if self.process else None

    def stop(self):
        if self.process is not None:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            self.process = None

    def kill(self):
        """Kills olad at once (SIGKILL), as a crash would; the port is free afterwards."""
        if self.process is not None:
            self.process.kill()
            self.process.wait()
            self.process = None

    def close(self):
        self.stop()
        if self._own_dir and self.config_dir:
            shutil.rmtree(self.config_dir, ignore_errors=True)


def _fixture_start(state_file):
    if not olad_available():
        with open(state_file, "w") as f:
            json.dump({"skip": SKIP_MESSAGE}, f)
        print(SKIP_MESSAGE)
        return 0
    daemon = Olad().start()
    with open(state_file, "w") as f:
        json.dump({"port": daemon.port, "pid": daemon.pid, "config_dir": daemon.config_dir}, f)
    print("olad %d on 127.0.0.1 port %d" % (daemon.pid, daemon.port))
    return 0


def _fixture_stop(state_file):
    try:
        with open(state_file) as f:
            state = json.load(f)
    except (OSError, ValueError):
        return 0
    pid = state.get("pid")
    if pid:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.02)
    if state.get("config_dir"):
        shutil.rmtree(state["config_dir"], ignore_errors=True)
    os.remove(state_file)
    return 0


def fixture_state():
    """The fixture's olad as {"port": ..., "pid": ...}, or {"skip": reason}."""
    path = os.environ.get("GARLAND_OLAD_STATE", "")
    if not path:
        return {"skip": "no olad fixture (GARLAND_OLAD_STATE)"}
    with open(path) as f:
        return json.load(f)


if __name__ == "__main__":
    action, state = sys.argv[1], sys.argv[2]
    sys.exit(_fixture_start(state) if action == "start" else _fixture_stop(state))
