"""The lamps across a real lighting network: two network namespaces joined by a
veth pair (10.77.X.1 and 10.77.X.2, no route out), a private olad in each with
only its E1.31 plugin, universe 1 patched to an E1.31 output port in the first
and to an input port in the second. The program runs with --output=ola in the
first (in tmux, under ip netns exec); ola_receiver logs in the second what
arrives by E1.31 multicast. A second lighting source in the first namespace,
another olad with its own RPC port and its port patched at a fixed priority,
fed by ola_sender, shows which source a receiver follows.

An E1.31 receiver follows the source of the highest priority it hears (sources
of one priority are merged, the highest value of each channel winning); it
drops a source 2.5 s after its last packet, but only notices when a packet of
another source comes.

Needs root (network namespaces); olad refuses to run as root and runs as nobody.
Everything is torn down by PID and by name on every way out, a Ctrl-C included;
what a run killed outright leaves behind is swept away by the next run.
"""

import atexit
import itertools
import os
import shutil
import signal
import statistics
import subprocess
import time
import unittest

import garland_e2e as e2e
import ola_daemon
import test_ola
from tmux_harness import TIME_LIMIT

NAMESPACE_PREFIX = "garland-net-"
RPC_PORT = 9010  # OLA's command-line tools reach only this one
SECOND_RPC_PORT = 9011
UNIVERSE = 1
# The second source's frame: every channel 77, which no frame of the program has.
OTHER_VALUE = 77
OTHER = (OTHER_VALUE,) * 8
OTHER_EVERY_MS = 40
# E1.31's source timeout. A takeover is timed at the receiving client, from the
# arrival of the last frame of one source to the first of the other: a loaded
# machine may hand the first one on late, which shortens the gap. A takeover
# without the timeout would come within OTHER_EVERY_MS.
SOURCE_TIMEOUT = 2.5
TAKEOVER_AFTER = SOURCE_TIMEOUT - 0.5
# How long the stopped show's refresh is watched against the second source: well
# past the source timeout, which it would not outlast without the refresh.
REFRESH_WATCH = SOURCE_TIMEOUT + 1.5
REFRESH_GAP = 1.25  # the refresh comes every 0.8 s

_runs = itertools.count()


def _ip(*args, check=True):
    return subprocess.run(["ip", *args], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, check=check, timeout=TIME_LIMIT).stdout


def _alive(pid):
    """Whether process `pid` still runs (a zombie has ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False


def _stop_pids(pids, timeout=5.0):
    """SIGTERM to each of `pids`, SIGKILL to those still there after `timeout`."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and any(_alive(p) for p in pids):
            time.sleep(0.02)
        pids = [p for p in pids if _alive(p)]
        if not pids:
            return


def _namespace_pids(name):
    return [int(p) for p in _ip("netns", "pids", name, check=False).split()]


def _remove_namespace(name):
    """Stops every process in namespace `name`, then deletes it (and the veth end
    inside, whose peer goes with it)."""
    _stop_pids(_namespace_pids(name))
    _ip("netns", "delete", name, check=False)


def sweep_leftovers():
    """Removes the namespaces of runs that were killed outright (their names carry
    the PID of a process that has gone)."""
    for line in _ip("netns", "list", check=False).splitlines():
        name = line.split()[0] if line.split() else ""
        if not name.startswith(NAMESPACE_PREFIX):
            continue
        owner = name[len(NAMESPACE_PREFIX):].split("-")[0]
        if owner.isdigit() and not _alive(int(owner)):
            _remove_namespace(name)


def _raise_interrupt(signum, frame):
    raise KeyboardInterrupt("signal %d" % signum)


def unavailable():
    """Why the network cannot be built here; None when it can."""
    if os.geteuid() != 0:
        return "needs root (network namespaces)"
    for tool in ("ip", "setpriv"):
        if shutil.which(tool) is None:
            return "needs root and the %s command (network namespaces)" % tool
    if not ola_daemon.olad_available() or shutil.which("ola_patch") is None:
        return ola_daemon.SKIP_MESSAGE
    return None


class Network:
    """Two namespaces, "a" and "b", joined by one veth pair; named after this
    process's PID and a run number."""

    def __init__(self):
        run = next(_runs)
        tag = "%d-%d" % (os.getpid(), run)
        self.namespaces = {side: NAMESPACE_PREFIX + tag + "-" + side for side in "ab"}
        self.links = {side: "gn%s%s" % (tag, side) for side in "ab"}  # at most 15 bytes
        subnet = "10.77.%d" % (run % 256)
        self.addresses = {"a": subnet + ".1", "b": subnet + ".2"}
        self._closed = False
        atexit.register(self.close)
        try:
            for side in "ab":
                _ip("netns", "add", self.namespaces[side])
            _ip("link", "add", self.links["a"], "type", "veth", "peer", "name", self.links["b"])
            for side in "ab":
                ns, link = self.namespaces[side], self.links[side]
                _ip("link", "set", link, "netns", ns)
                _ip("-n", ns, "addr", "add", self.addresses[side] + "/24", "dev", link)
                _ip("-n", ns, "link", "set", "lo", "up")
                _ip("-n", ns, "link", "set", link, "up")
        except BaseException:
            self.close()
            raise

    def command(self, side, command):
        """`command` run inside namespace `side`."""
        return ["ip", "netns", "exec", self.namespaces[side]] + list(command)

    def close(self):
        if self._closed:
            return
        self._closed = True
        for name in self.namespaces.values():
            _remove_namespace(name)
        # A link left in the root namespace, should adding a namespace have failed.
        if self.links["a"] in _ip("-o", "link", "show", check=False):
            _ip("link", "delete", self.links["a"], check=False)
        atexit.unregister(self.close)


class NetworkOlad:
    """A private olad in one namespace with only E1.31 enabled, on the namespace's
    own address; `ports` are lines for its ola-port.conf (patches made before it
    starts)."""

    def __init__(self, network, side, directory, rpc_port=RPC_PORT, ports=()):
        self.network, self.side, self.rpc_port = network, side, rpc_port
        self.config_dir = os.path.join(directory, "olad-%s-%d" % (side, rpc_port))
        os.mkdir(self.config_dir)
        prefix, ids = ola_daemon._as_nobody()
        for name in ola_daemon.PLUGINS:
            with open(os.path.join(self.config_dir, "ola-%s.conf" % name), "w") as f:
                if name == "e131":
                    f.write("enabled = true\nip = %s\n" % network.addresses[side])
                else:
                    f.write("enabled = false\n")
        if ports:
            with open(os.path.join(self.config_dir, "ola-port.conf"), "w") as f:
                f.write("".join(line + "\n" for line in ports))
        if ids is not None:
            os.chmod(directory, 0o755)
            for entry in [self.config_dir] + [os.path.join(self.config_dir, n)
                                              for n in os.listdir(self.config_dir)]:
                os.chown(entry, *ids)
        self.log_path = os.path.join(self.config_dir, "olad.log")
        with open(self.log_path, "ab") as log:
            self.process = subprocess.Popen(
                network.command(side, prefix + [
                    "olad", "--config-dir", self.config_dir, "--no-http",
                    "--no-register-with-dns-sd", "--rpc-port", str(rpc_port), "-l", "2"]),
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        try:
            e2e.poll(self._listening, TIME_LIMIT, "olad in namespace %s to listen" % side)
        except BaseException:
            self.close()
            raise

    def _listening(self):
        """Whether olad's RPC port accepts, read from its own namespace's table."""
        if self.process.poll() is not None:
            with open(self.log_path, errors="replace") as f:
                raise RuntimeError("olad ended with %d: %s" % (self.process.returncode, f.read()))
        wanted = "0100007F:%04X" % self.rpc_port
        try:
            with open("/proc/%d/net/tcp" % self.process.pid) as f:
                return any(fields[1] == wanted and fields[3] == "0A"
                           for fields in (line.split() for line in f.readlines()[1:]))
        except FileNotFoundError:
            return False

    def patch(self, direction):
        """Patches universe 1 to port 0 of the E1.31 device, "output" or "input"."""
        def device():
            listing = subprocess.run(self.network.command(self.side, ["ola_dev_info"]),
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                     timeout=TIME_LIMIT).stdout
            for line in listing.splitlines():
                if line.startswith("Device ") and "E1.31" in line:
                    return line.split()[1].rstrip(":")
            return None

        number = e2e.poll(device, TIME_LIMIT, "the E1.31 device in namespace %s" % self.side)
        subprocess.run(self.network.command(
            self.side, ["ola_patch", "-d", number, "-p", "0"] +
            (["-i"] if direction == "input" else []) + ["-u", str(UNIVERSE)]),
            stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=TIME_LIMIT)

    def close(self):
        if self.process.poll() is None:
            _stop_pids([self.process.pid])
        self.process.wait(timeout=5)


class NetworkReceiver(test_ola.Receiver):
    """ola_receiver inside one namespace."""

    def __init__(self, network, side, binary, port, universes, log_path):
        self.log_path = log_path
        self._log = open(log_path, "w")
        self.process = subprocess.Popen(
            network.command(side, [binary, str(port)] + [str(u) for u in universes]),
            stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT)


class Sender:
    """ola_sender inside one namespace: frames of OTHER every OTHER_EVERY_MS ms."""

    def __init__(self, network, side, binary, port, log_path):
        self.log_path = log_path
        with open(log_path, "w") as log:
            self.process = subprocess.Popen(
                network.command(side, [binary, str(port), str(UNIVERSE), str(OTHER_VALUE),
                                       str(OTHER_EVERY_MS)]),
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

    def close(self):
        if self.process.poll() is None:
            _stop_pids([self.process.pid])
        self.process.wait(timeout=5)


def is_show_frame(values):
    return len(values) == 8 and set(values) <= {0, 255}


class NetworkCase(e2e.GarlandCase):
    def setUp(self):
        why = unavailable()
        if why:
            self.skipTest(why)
        super().setUp()
        self.receiver_binary = os.environ.get("GARLAND_OLA_RECEIVER", "")
        self.sender_binary = os.environ.get("GARLAND_OLA_SENDER", "")
        for binary, variable, name in ((self.receiver_binary, "GARLAND_OLA_RECEIVER",
                                        "ola_receiver"),
                                       (self.sender_binary, "GARLAND_OLA_SENDER", "ola_sender")):
            if not os.access(binary, os.X_OK):
                self.skipTest("%s does not name %s" % (variable, name))
        # A Ctrl-C or a SIGTERM skips the cleanups of a test but not what runs at
        # the exit: the tmux server and the scratch directories go there too (the
        # network registers itself).
        previous = signal.signal(signal.SIGTERM, _raise_interrupt)
        self.addCleanup(signal.signal, signal.SIGTERM, previous)
        atexit.register(self._clean_up)
        self.addCleanup(atexit.unregister, self._clean_up)
        sweep_leftovers()
        self.write_data(show=test_ola.LIT_SHOW)
        # Runs after the processes below have been stopped by their PIDs, and
        # stops whatever else runs in the namespaces (the program among them).
        self.network = Network()
        self.addCleanup(self.network.close)
        sending = NetworkOlad(self.network, "a", self.dir)
        self.addCleanup(sending.close)
        sending.patch("output")
        receiving = NetworkOlad(self.network, "b", self.dir)
        self.addCleanup(receiving.close)
        receiving.patch("input")
        self.far = self.receiver("b")
        self.far.wait_ready(timeout=TIME_LIMIT)

    def receiver(self, side, port=RPC_PORT):
        r = NetworkReceiver(self.network, side, self.receiver_binary, port, [UNIVERSE],
                            self.path("frames-%s-%d.log" % (side, len(os.listdir(self.dir)))))
        self.addCleanup(r.close)
        return r

    def second_source(self, priority):
        """Another olad in namespace a, its E1.31 output patched to universe 1 at
        `priority`, and ola_sender feeding it; returns the sender once its frames
        arrive in namespace b."""
        olad = NetworkOlad(self.network, "a", self.dir, rpc_port=SECOND_RPC_PORT, ports=(
            "11-1-O-0 = %d" % UNIVERSE, "11-1-O-0_priority_mode = 1",
            "11-1-O-0_priority_value = %d" % priority))
        self.addCleanup(olad.close)
        sender = Sender(self.network, "a", self.sender_binary, SECOND_RPC_PORT,
                        self.path("sender.log"))
        self.addCleanup(sender.close)
        self.wait_until(lambda: OTHER in self.values(), "the second source's frames in b")
        return sender

    def start_garland(self, *options):
        command = self.network.command("a", [self.binary, "--output=ola",
                                             "--universe=%d" % UNIVERSE] + list(options))
        self.start(command=command, stderr=self.path("garland.err"))
        self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL in t[2],
                         "the main screen")

    def values(self, receiver=None):
        return [f[2] for f in (receiver or self.far).frames(UNIVERSE)]

    def show_frames(self, receiver=None):
        """The program's frames that arrived, from the first one on."""
        frames = (receiver or self.far).frames(UNIVERSE)
        first = next((i for i, f in enumerate(frames) if is_show_frame(f[2])), len(frames))
        return frames[first:]

    def wait_show_frames(self, count, receiver=None):
        return self.wait_until(
            lambda: (lambda f: f if len(f) >= count else None)(self.show_frames(receiver)),
            "%d of the program's frames" % count)

    def assert_follows_the_show(self, frames):
        """The frames are the show's bytes, cycle after cycle, in order, and nothing
        else."""
        received = [f[2] for f in frames]
        start = received.index(test_ola.frame(test_ola.LIT_BYTES[0]))
        expected = [test_ola.frame(test_ola.LIT_BYTES[i % len(test_ola.LIT_BYTES)])
                    for i in range(len(received) - start)]
        self.assertEqual(received[start:], expected)
        self.assertTrue(all(is_show_frame(v) for v in received[:start]), received[:start])


class AcrossTheNetworkTest(NetworkCase):
    def test_the_frames_arrive_in_order_at_the_shows_pace(self):
        self.start_garland()
        frames = self.wait_show_frames(30)
        self.assert_follows_the_show(frames)
        gaps = [b[1] - a[1] for a, b in zip(frames[4:], frames[5:])]
        self.assertLess(abs(statistics.median(gaps) - test_ola.PACE), test_ola.PACE / 3, gaps)

    def test_the_refresh_outlasts_a_lower_source_and_the_lamps_off_end_it(self):
        self.second_source(priority=50)
        self.start_garland()
        self.wait_show_frames(12)
        self.session.send_keys("Space")
        self.settle(ms=400)
        stopped = self.show_frames()
        stopped_at, last = stopped[-1][1], stopped[-1][2]
        self.assertNotEqual(last, test_ola.DARK)
        # Only the refresh of the last pattern comes, well past the source
        # timeout: the lower source, sending all the while, never takes over.
        watched = self.wait_until(
            lambda: (lambda f: f if f[-1][1] - stopped_at >= REFRESH_WATCH else None)(
                self.show_frames()[len(stopped) - 1:]),
            "the refresh to cover %.1f s" % REFRESH_WATCH)
        self.assertEqual([f[2] for f in watched], [last] * len(watched))
        gaps = [b[1] - a[1] for a, b in zip(watched, watched[1:])]
        self.assertLess(max(gaps), REFRESH_GAP, gaps)
        self.assertNotIn(OTHER, [f[2] for f in self.show_frames()])

        pid = self.session.program_pid()
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(self.session.exit_status(), 128 + signal.SIGTERM)
        # The lamps off arrive, and only E1.31's timeout lets the lower source in.
        frames = self.wait_until(
            lambda: (lambda f: f if OTHER in [x[2] for x in f] else None)(self.show_frames()),
            "the lower source to take over once the program has gone")
        first_other = [x[2] for x in frames].index(OTHER)
        self.assertEqual(frames[first_other - 1][2], test_ola.DARK)
        self.assertGreaterEqual(frames[first_other][1] - frames[first_other - 1][1],
                                TAKEOVER_AFTER)


class PriorityTest(NetworkCase):
    def test_at_150_the_program_takes_over_from_a_source_at_100(self):
        self.second_source(priority=100)
        self.start_garland("--priority=150")
        frames = self.wait_show_frames(30)
        # No frame of the other source after the program's first, and none
        # merged with it.
        self.assert_follows_the_show(frames)

    def test_at_50_the_program_waits_until_a_source_at_100_stops(self):
        sender = self.second_source(priority=100)
        near = self.receiver("a")
        near.wait_ready(timeout=TIME_LIMIT)
        self.start_garland("--priority=50")
        # The program's frames leave olad in namespace a, but b follows the other source.
        self.wait_show_frames(30, receiver=near)
        count = len(self.values())
        self.wait_until(lambda: len(self.values()) >= count + 10,
                        "more of the other source's frames")
        self.assertEqual(set(self.values()), {OTHER})

        sender.close()
        took_over = self.wait_show_frames(30)
        self.assert_follows_the_show(took_over)
        last_other = max(f[1] for f in self.far.frames(UNIVERSE) if f[2] == OTHER)
        self.assertGreaterEqual(took_over[0][1] - last_other, TAKEOVER_AFTER)


if __name__ == "__main__":
    unittest.main()
