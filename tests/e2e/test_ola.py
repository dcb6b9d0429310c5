"""The lamps through olad, end to end: the real program with --output=ola in
tmux, a private olad (the CTest fixture's, or one of the test's own where olad
itself is stopped), and ola_receiver, a client registered on the universes that
logs every frame olad passes on with its monotonic arrival time. Where olad must
misbehave, small servers of the tests' own stand in its place: one that speaks
HTTP, one that never answers, one that sends garbage, one whose queue is full and
never accepts, and a relay in front of olad that can fall silent.

Channel k of a frame is 255 when data line D(k-1) of the port's byte is set, 0
when it is clear; LPT1, LPT2, LPT3 are universes N, N+1, N+2.
"""

import os
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time
import unittest

import garland_e2e as e2e
import ola_daemon

# The delay 2090, then the bytes 1, 2, 4, 8 and 3 (the two digits left over), 45 ms each.
LIT_SHOW = b"2090100001000010000111\r\n"
LIT_BYTES = e2e.lamp_bytes(LIT_SHOW[:-2].decode())
# The same with the byte 1 first: it follows the lamps-off 0 of SPACE at once,
# without a pause between (the main screen's delay 300 comes after it).
PROMPT_SHOW = b"1000209001000010000111\r\n"
PACE = 0.045  # the demo's 2090 at speed 3: 900 steps of 50 us
PORT_TITLE = "┤ Изменение порта выхода ├"
KEY_HELP = "Назначение клавиш:"
EXIT_QUESTION = "Закончить работу?"
# Port 1, speed 0: no pause at all, the show writes as fast as it can.
FULL_SPEED_SETTINGS = b"1000\r\n"
# From ENTER in the exit dialog to the end of the process: the lamps-off wait
# (0.2 s at most) and the keys' way through tmux, whatever olad does.
END_WITHIN = 1.0

# A stand-in for olad on 127.0.0.1, run as its own process:
#   python3 -c SERVER MODE PORT PORT_FILE
# (PORT 0: any free one) notes its port in PORT_FILE, the connections it has
# taken so far in PORT_FILE.connections, and serves until killed.
#   http      an HTTP server
#   silent    accepts, reads, never answers
#   garbage   accepts and sends bytes that mean nothing
#   full      listens with a queue of one that it fills itself, never accepts
# The rest answer the question at the start (olad's list of plugins, empty)
# as olad does, then, on the first request after it:
#   rpc-garbage   64 KiB of seeded random bytes
#   rpc-oversized a header announcing a reply larger than the client takes
#   rpc-mute      nothing, ever
SERVER = r"""
import os, random, socket, struct, sys, threading, time
mode, port, port_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
taken = 0
lock = threading.Lock()

def note(number, path=port_file):
    with open(path + ".new", "w") as f:
        f.write(str(number))
    os.rename(path + ".new", path)

def varint(n):
    out = b""
    while True:
        low, n = n & 0x7F, n >> 7
        if not n:
            return out + bytes([low])
        out += bytes([low | 0x80])

def read_varint(data, i):
    value = shift = 0
    while True:
        b = data[i]
        i += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, i

def rpc_fields(data):
    # The fields of an RPC message: 1 type, 2 id, 3 method name, 4 its arguments.
    i, out = 0, {}
    while i < len(data):
        key, i = read_varint(data, i)
        if key & 7 == 0:
            out[key >> 3], i = read_varint(data, i)
        elif key & 7 == 2:
            size, i = read_varint(data, i)
            out[key >> 3], i = data[i:i + size], i + size
        else:
            break
    return out

def receive(connection, size):
    data = b""
    while len(data) < size:
        more = connection.recv(size - len(data))
        if not more:
            raise EOFError
        data += more
    return data

def header(size):
    # Protocol version 1 in the top four bits, the size below.
    return struct.pack("<I", 1 << 28 | size)

def speak_rpc(connection):
    while True:
        size = struct.unpack("<I", receive(connection, 4))[0] & 0x0FFFFFFF
        request = rpc_fields(receive(connection, size))
        if request.get(3) == b"GetPlugins":
            reply = b"\x08\x02\x10" + varint(request.get(2, 0)) + b"\x22\x00"
            connection.sendall(header(len(reply)) + reply)
        elif mode == "rpc-garbage":
            connection.sendall(random.Random(866).randbytes(64 * 1024))
        elif mode == "rpc-oversized":
            connection.sendall(struct.pack("<I", 0x1FFFFFFF))

def serve(connection):
    global taken
    with lock:
        taken += 1
        note(taken, port_file + ".connections")
    try:
        if mode == "garbage":
            connection.sendall(random.Random(866).randbytes(4096))
        if mode.startswith("rpc-"):
            speak_rpc(connection)
        while connection.recv(65536):
            pass
    except (OSError, EOFError):
        pass

if mode == "http":
    import http.server
    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"garland test page\n")
        def log_message(self, *args):
            pass
    server = http.server.HTTPServer(("127.0.0.1", port), Page)
    note(server.server_address[1])
    server.serve_forever()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
if mode == "full":
    listener.listen(0)
    fillers = []
    for _ in range(16):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.settimeout(0.2)
        fillers.append(filler)
        try:
            filler.connect(listener.getsockname())
        except OSError:
            break
    note(listener.getsockname()[1])
    while True:
        time.sleep(60)
listener.listen(8)
note(listener.getsockname()[1])
while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
"""


def frame(byte):
    return tuple(255 if byte >> k & 1 else 0 for k in range(8))


DARK = frame(0)


class StandIn:
    """One SERVER process; stopped by its PID."""

    def __init__(self, directory, mode, port=0):
        port_file = os.path.join(directory, "stand-in-%s.port" % mode)
        self.process = subprocess.Popen([sys.executable, "-c", SERVER, mode, str(port), port_file],
                                        stdin=subprocess.DEVNULL)
        self.port = int(e2e.poll(lambda: self._read(port_file), 10.0,
                                 "the %s stand-in to listen" % mode))
        self._connections_file = port_file + ".connections"

    def connections(self):
        """How many connections it has taken so far."""
        return int(self._read(self._connections_file) or 0)

    @staticmethod
    def _read(path):
        try:
            with open(path) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def close(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=5)


class Relay:
    """A TCP relay on 127.0.0.1 in front of olad, on a thread of the test. After
    fall_silent() the connections it relays carry nothing more either way (what
    comes is read and dropped) but stay open; connections made later are relayed
    again."""

    def __init__(self, upstream_port):
        self.upstream_port = upstream_port
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.peers = {}  # socket -> the one it relays to, None once silent
        self._silence = threading.Event()
        self._silent = threading.Event()
        self._stop = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def fall_silent(self):
        self._silence.set()
        self._silent.wait(5)

    def _run(self):
        while not self._stop:
            if self._silence.is_set() and not self._silent.is_set():
                for s in self.peers:
                    self.peers[s] = None
                self._silent.set()
            ready, _, _ = select.select([self.listener] + list(self.peers), [], [], 0.02)
            for s in ready:
                if s is self.listener:
                    client, _ = self.listener.accept()
                    upstream = socket.create_connection(("127.0.0.1", self.upstream_port))
                    self.peers[client], self.peers[upstream] = upstream, client
                    continue
                if s not in self.peers:
                    continue
                try:
                    data = s.recv(65536)
                except OSError:
                    data = b""
                peer = self.peers[s]
                if not data:
                    for end in (s, peer):
                        if end is not None:
                            self.peers.pop(end, None)
                            end.close()
                elif peer is not None:
                    try:
                        peer.sendall(data)
                    except OSError:
                        pass  # the peer has gone: its end is read as closed next

    def close(self):
        self._stop = True
        self.thread.join(timeout=5)
        for s in list(self.peers):
            s.close()
        self.listener.close()


def fill_queue(port, limit=64):
    """Connections to a listener that does not accept (a stopped olad) until one more
    is no longer taken; returns them, to be closed by the caller."""
    fillers = []
    for _ in range(limit):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.settimeout(0.2)
        fillers.append(filler)
        try:
            filler.connect(("127.0.0.1", port))
        except OSError:
            return fillers
    raise AssertionError("the queue of port %d does not fill" % port)


def wait_process_end(pid, timeout):
    """Seconds until process `pid` has ended (gone or a zombie); None after `timeout`."""
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return time.monotonic() - start
        except (FileNotFoundError, ProcessLookupError):
            return time.monotonic() - start
        time.sleep(0.005)
    return None


class Receiver:
    """ola_receiver on some universes, its log in a file."""

    def __init__(self, binary, port, universes, log_path):
        self.log_path = log_path
        self._log = open(log_path, "w")
        self.process = subprocess.Popen([binary, str(port)] + [str(u) for u in universes],
                                        stdout=self._log, stderr=subprocess.STDOUT)

    def lines(self):
        with open(self.log_path) as f:
            return [line.split() for line in f.read().splitlines()]

    def readies(self):
        return [int(parts[1]) / 1e9 for parts in self.lines() if parts[:1] == ["ready"]]

    def frames(self, universe=None):
        """[(universe, seconds, channel values)] in the order received."""
        out = []
        for parts in self.lines():
            if parts[:1] == ["frame"] and len(parts) >= 3:
                u = int(parts[1])
                if universe is None or u == universe:
                    out.append((u, int(parts[2]) / 1e9, tuple(int(v) for v in parts[3:])))
        return out

    def wait_ready(self, count=1, timeout=10.0):
        return e2e.poll(lambda: len(self.readies()) >= count, timeout, "the receiver registered")

    def wait_frames(self, universe, count, timeout=10.0):
        return e2e.poll(lambda: (lambda f: f if len(f) >= count else None)(self.frames(universe)),
                        timeout, "%d frames on universe %d" % (count, universe))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=5)
        self._log.close()


class OlaCase(e2e.GarlandCase):
    def setUp(self):
        state = ola_daemon.fixture_state()
        if "skip" in state:
            self.skipTest(state["skip"])
        super().setUp()
        self.receiver_binary = os.environ.get("GARLAND_OLA_RECEIVER", "")
        if not os.access(self.receiver_binary, os.X_OK):
            self.skipTest("GARLAND_OLA_RECEIVER does not name ola_receiver")
        self.ola_port = state["port"]
        self.write_data(show=LIT_SHOW)

    def receiver(self, universes, port=None):
        r = Receiver(self.receiver_binary, port or self.ola_port, universes,
                     self.path("frames-%d.log" % len(os.listdir(self.dir))))
        self.addCleanup(r.close)
        return r

    def start_ola(self, universe, port=None, prefix=()):
        command = list(prefix) + [self.binary, "--output=ola", "--universe=%d" % universe,
                                  "--ola-port=%d" % (port or self.ola_port)]
        self.start(command=command)
        return self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL
                                in t[2], "the main screen")

    def stop_show_on(self, receiver, universe):
        """SPACE; waits until no more frames of the show come (a refresh may)."""
        self.session.send_keys("Space")
        self.settle(ms=400)
        return receiver.frames(universe)

    def choose_lpt2(self):
        self.session.send_keys("p")
        self.wait_settled(lambda t: PORT_TITLE in t[17], "the port dialog")
        self.session.send_keys("2")
        self.wait_settled(lambda t: KEY_HELP in t[17], "the key help back")

    def wait_quiet(self, receiver, ms=250):
        """Waits until no frame has come for `ms` ms: the show has stopped."""
        last, since = None, time.monotonic()
        deadline = since + 10
        while time.monotonic() < deadline:
            count = len(receiver.frames())
            if count != last:
                last, since = count, time.monotonic()
            elif time.monotonic() - since >= ms / 1000.0:
                return
            time.sleep(0.02)
        self.fail("the frames did not stop")

    def end_by_the_exit_dialog(self):
        """SPACE, ESC, ENTER; returns the seconds from ENTER to the end of the process."""
        self.session.send_keys("Space")
        self.settle(ms=300)
        self.session.send_keys("Escape")
        self.wait_settled(lambda t: EXIT_QUESTION in t[16], "the exit question")
        pid = self.session.program_pid()
        self.session.send_keys("Enter")
        return wait_process_end(pid, timeout=10 * END_WITHIN)

    def assert_follows_the_show(self, frames):
        """The frames are the show's bytes, cycle after cycle, in order."""
        received = [f[2] for f in frames]
        start = received.index(frame(LIT_BYTES[0]))
        cycles = received[start:]
        expected = [frame(LIT_BYTES[i % len(LIT_BYTES)]) for i in range(len(cycles))]
        self.assertEqual(cycles, expected)


class FramesFollowTheShowTest(OlaCase):
    def test_in_order_at_the_pace_on_lpt1_then_on_lpt2(self):
        n = 11
        r = self.receiver([n, n + 1, n + 2])
        r.wait_ready()
        self.start_ola(n)
        frames = r.wait_frames(n, 24)
        self.assert_follows_the_show(frames)
        gaps = [b[1] - a[1] for a, b in zip(frames[4:], frames[5:])]
        self.assertLess(abs(statistics.median(gaps) - PACE), PACE / 3, gaps)
        self.assertEqual(r.frames(n + 1) + r.frames(n + 2), [])

        self.stop_show_on(r, n)
        self.choose_lpt2()
        before = len(r.frames(n))
        self.session.send_keys("Space")  # lamps off on LPT2, then the show there
        on_lpt2 = r.wait_frames(n + 1, 12)
        self.assertEqual(on_lpt2[0][2], DARK)
        self.assert_follows_the_show(on_lpt2[1:])
        # LPT1 keeps its last pattern: at most refreshes of it come.
        later = r.frames(n)[before - 1:]
        self.assertEqual({f[2] for f in later}, {later[0][2]})
        self.assertNotEqual(later[0][2], DARK)
        self.assertEqual(r.frames(n + 2), [])


class RefreshTest(OlaCase):
    def test_a_stopped_show_is_sent_again_at_least_once_a_second(self):
        n = 21
        r = self.receiver([n])
        r.wait_ready()
        self.start_ola(n)
        r.wait_frames(n, 6)
        stopped_at = len(self.stop_show_on(r, n))
        last = r.frames(n)[stopped_at - 1]
        refreshes = r.wait_frames(n, stopped_at + 3, timeout=6)[stopped_at - 1:]
        self.assertEqual({f[2] for f in refreshes}, {last[2]})
        gaps = [b[1] - a[1] for a, b in zip(refreshes, refreshes[1:])]
        self.assertLess(max(gaps), 1.25, gaps)


class LampsOffTest(OlaCase):
    def lit_on_two_universes(self, n, r):
        self.start_ola(n)
        r.wait_frames(n, 6)
        self.stop_show_on(r, n)
        self.choose_lpt2()
        self.session.send_keys("Space")
        r.wait_frames(n + 1, 4)
        self.assertNotEqual(r.frames(n)[-1][2], DARK)

    def assert_dark(self, r, universes):
        for u in universes:
            self.assertEqual(r.frames(u)[-1][2], DARK, "the last frame of universe %d" % u)

    def test_sigterm(self):
        n = 31
        r = self.receiver([n, n + 1])
        r.wait_ready()
        self.lit_on_two_universes(n, r)
        pid = self.session.program_pid()
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(self.session.exit_status(), 128 + signal.SIGTERM)
        self.assert_dark(r, (n, n + 1))

    def test_the_exit_confirmation(self):
        n = 41
        r = self.receiver([n, n + 1])
        r.wait_ready()
        self.lit_on_two_universes(n, r)
        self.stop_show_on(r, n + 1)
        self.session.send_keys("Escape")
        self.wait_settled(lambda t: "Закончить работу?" in t[16], "the exit question")
        self.session.send_keys("Enter")
        self.assertEqual(self.session.exit_status(), 0)
        self.assert_dark(r, (n, n + 1))


class OladComesAndGoesTest(OlaCase):
    def test_killed_and_started_again_mid_show_the_frames_resume_within_a_second(self):
        olad = ola_daemon.Olad()
        self.addCleanup(olad.close)
        olad.start()
        n = 51
        r = self.receiver([n], port=olad.port)
        r.wait_ready()
        self.start_ola(n, port=olad.port)
        r.wait_frames(n, 6)
        olad.kill()
        time.sleep(0.3)
        # The show goes on on the screen, and nothing of the library's reaches it.
        before = self.fragment_number()
        rows = self.wait_screen(lambda t: self.fragment_number(t) not in (None, before),
                                "the show to go on without olad")
        self.assertTrue(rows[0].startswith(e2e.TITLE))
        self.assertTrue(rows[24].startswith("░" * 80), rows[24])
        olad.start()
        back = time.monotonic()
        r.wait_ready(2)
        count = len(r.frames(n))
        resumed = r.wait_frames(n, count + 1, timeout=5)[count]
        self.assertLess(resumed[1] - back, 1.0 + 0.5)
        self.assert_follows_the_show(r.wait_frames(n, count + 8)[count:])

    def test_absent_at_the_start_the_program_says_so_and_ends_with_75(self):
        port = ola_daemon.free_port()
        result = subprocess.run([self.binary, "--output=ola", "--ola-port=%d" % port],
                                cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=10)
        self.assertEqual(result.returncode, 75)  # EX_TEMPFAIL: olad may come
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("olad", lines[0])
        self.assertIn(str(port), lines[0])
        self.assertIn("start", lines[0])


def one_cpu():
    """The command prefix that keeps a program on one CPU, as on a single-core
    board: the OLA thread then runs only when the show's thread gives way."""
    if shutil.which("taskset") is None:
        return ()
    return ("taskset", "-c", str(max(os.sched_getaffinity(0))))


class PortChangeTest(OlaCase):
    def test_the_lamps_off_frame_comes_first_on_the_new_universe_every_time(self):
        # SPACE on the new port writes 0 and the show's first byte follows
        # within a fraction of a millisecond: both are frames, the 0 first,
        # 20 times out of 20.
        self.write_data(show=PROMPT_SHOW)
        n = 71
        r = self.receiver([n, n + 1])
        r.wait_ready()
        self.start_ola(n, prefix=one_cpu())
        r.wait_frames(n, 3)
        lpt = 1
        for turn in range(20):
            self.session.send_keys("Space")
            self.wait_quiet(r)
            lpt = 2 if lpt == 1 else 1
            universe = n + lpt - 1
            before = r.frames(universe)
            self.session.send_keys("p")
            self.wait_screen(lambda t: PORT_TITLE in t[17], "the port dialog")
            self.session.send_keys(str(lpt))
            self.wait_screen(lambda t: KEY_HELP in t[17], "the key help back")
            self.session.send_keys("Space")
            # Refreshes of the pattern the universe had may come before.
            old = before[-1][2] if before else None

            def new_frames():
                frames = [f[2] for f in r.frames(universe)[len(before):]]
                while frames and frames[0] == old:
                    frames.pop(0)
                return frames if len(frames) >= 2 else None

            frames = e2e.poll(new_frames, 10, "the show on LPT%d" % lpt)
            self.assertEqual(frames[:2], [DARK, frame(1)],
                             "turn %d, LPT%d" % (turn, lpt))


class StalledConnectionTest(OlaCase):
    def test_a_connection_that_stops_answering_is_given_up_for_a_new_one(self):
        relay = Relay(self.ola_port)
        self.addCleanup(relay.close)
        n = 61
        r = self.receiver([n])
        r.wait_ready()
        self.start_ola(n, port=relay.port)
        r.wait_frames(n, 6)
        relay.fall_silent()
        silent_at = time.monotonic()
        count = len(r.frames(n))
        # 2 s without an answer, then a new connection through the relay.
        resumed = r.wait_frames(n, count + 1, timeout=8)[count]
        self.assertLess(resumed[1] - silent_at, 2.0 + 0.5 + 1.0)
        self.assert_follows_the_show(r.wait_frames(n, count + 8)[count:])


class EndWhateverOladDoesTest(OlaCase):
    def test_olad_stopped_for_20_s_at_full_speed(self):
        olad = ola_daemon.Olad()
        self.addCleanup(olad.close)
        olad.start()
        self.write_data(settings=FULL_SPEED_SETTINGS)
        n = 81
        r = self.receiver([n], port=olad.port)
        r.wait_ready()
        self.start_ola(n, port=olad.port)
        r.wait_frames(n, 50)
        os.kill(olad.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, olad.pid, signal.SIGCONT)
        # A stopped olad takes no connection once its queue is full.
        for filler in fill_queue(olad.port):
            self.addCleanup(filler.close)
        time.sleep(20)
        took = self.end_by_the_exit_dialog()
        self.assertIsNotNone(took, "the program did not end")
        self.assertLess(took, END_WITHIN)
        self.assertEqual(self.session.exit_status(), 0)

    def test_a_listener_that_never_accepts_in_olads_place(self):
        olad = ola_daemon.Olad()
        self.addCleanup(olad.close)
        olad.start()
        n = 91
        r = self.receiver([n], port=olad.port)
        r.wait_ready()
        self.start_ola(n, port=olad.port)
        r.wait_frames(n, 6)
        olad.kill()
        listener = StandIn(self.dir, "full", olad.port)
        self.addCleanup(listener.close)
        time.sleep(1.5)  # attempts to connect come and go
        took = self.end_by_the_exit_dialog()
        self.assertIsNotNone(took, "the program did not end")
        self.assertLess(took, END_WITHIN)
        self.assertEqual(self.session.exit_status(), 0)


def maps_of(pid):
    with open("/proc/%d/maps" % pid) as f:
        return f.read()


class BrokenOladTest(OlaCase):
    """Something in olad's place answers the start as olad, then breaks the
    OLA library's client: the client's helper ends or gives the connection up,
    a new one starts, the show goes on, and a real olad on the port gets the
    frames within 2 s."""

    def survives_then_resumes(self, mode, connections):
        stand_in = StandIn(self.dir, mode)
        self.addCleanup(stand_in.close)
        n = 101
        self.start_ola(n, port=stand_in.port)
        program = self.session.program_pid()
        # The library is the helper's alone.
        self.assertNotIn("libola", maps_of(program))
        e2e.poll(lambda: stand_in.connections() >= connections, 15,
                 "%d connections to the %s stand-in" % (connections, mode))
        before = self.fragment_number()
        rows = self.wait_screen(lambda t: self.fragment_number(t) not in (None, before),
                                "the show to go on")
        self.assertTrue(rows[0].startswith(e2e.TITLE))
        self.assertEqual(self.session.program_pid(), program)

        stand_in.close()
        olad = ola_daemon.Olad(port=stand_in.port)
        self.addCleanup(olad.close)
        olad.start()
        back = time.monotonic()
        r = self.receiver([n], port=olad.port)
        r.wait_ready()
        first = r.wait_frames(n, 1, timeout=5)[0]
        self.assertLess(first[1] - back, 2.0)
        self.assert_follows_the_show(r.wait_frames(n, 8)[1:])
        took = self.end_by_the_exit_dialog()
        self.assertIsNotNone(took, "the program did not end")
        self.assertEqual(self.session.exit_status(), 0)

    def test_garbage_after_the_start(self):
        self.survives_then_resumes("rpc-garbage", 3)

    def test_a_reply_header_larger_than_the_library_takes(self):
        self.survives_then_resumes("rpc-oversized", 3)

    def test_requests_never_acknowledged(self):
        # Given up after 2 s each time.
        self.survives_then_resumes("rpc-mute", 3)


class StalledOladTest(OlaCase):
    def test_after_a_stop_of_8_s_only_the_current_frame_comes_then_the_pace(self):
        olad = ola_daemon.Olad()
        self.addCleanup(olad.close)
        olad.start()
        n = 111
        r = self.receiver([n], port=olad.port)
        r.wait_ready()
        self.start_ola(n, port=olad.port)
        r.wait_frames(n, 8)
        os.kill(olad.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, olad.pid, signal.SIGCONT)
        time.sleep(8)
        count = len(r.frames(n))
        os.kill(olad.pid, signal.SIGCONT)
        after = r.wait_frames(n, count + 12)[count:]
        # At once: what was in flight when olad stopped (the frames of the
        # 0.1 s after the last one it took: 3 at this pace), then the
        # current frame. No backlog of the show.
        burst = [f for f in after if f[1] - after[0][1] < 0.02]
        self.assertLessEqual(len(burst), 4, [round(f[1] - after[0][1], 4) for f in after])
        paced = after[len(burst):]
        self.assert_follows_the_show(paced)
        gaps = [b[1] - a[1] for a, b in zip(paced, paced[1:])]
        self.assertLess(abs(statistics.median(gaps) - PACE), PACE / 3, gaps)


class NotOladTest(e2e.GarlandCase):
    def test_a_port_that_does_not_answer_as_olad_ends_the_start_with_75(self):
        for mode in ("http", "silent", "garbage", "full"):
            with self.subTest(mode=mode):
                server = StandIn(self.dir, mode)
                try:
                    started = time.monotonic()
                    result = subprocess.run(
                        [self.binary, "--output=ola", "--ola-port=%d" % server.port],
                        cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                        timeout=20)
                    took = time.monotonic() - started
                finally:
                    server.close()
                self.assertEqual(result.returncode, 75)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr, "garland: port %d on 127.0.0.1 does not answer as "
                                 "olad\n" % server.port)
                self.assertLess(took, 4.0)


if __name__ == "__main__":
    unittest.main()
