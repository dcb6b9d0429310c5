"""Every way the program ends switches off the lamps it lit, on every port it
used: a signal from outside (SIGTERM, SIGHUP, SIGINT: a closed terminal window,
a shutdown; and every other signal whose default action ends a program), a
crash signal, the exit confirmation, and a break. Here through the stand-in
parallel port, with a show lit on LPT1, stopped, then played on LPT2. SIGPIPE
and SIGXFSZ end nothing: the write they come with fails instead.
"""

import os
import signal
import unittest

from garland_e2e import TITLE, ShellCase

# One cycle writes 1, 2, 4, 8, 3: every byte lights a lamp.
LIT_SHOW = b"2090100001000010000111\r\n"
PORT_TITLE = "┤ Изменение порта выхода ├"
KEY_HELP = "Назначение клавиш:"


def last_bytes(log):
    """{port: the last byte written to it}."""
    last = {}
    for port, byte in log:
        last[port] = byte
    return last


class LampsOffTest(ShellCase):
    def lit_on_two_ports(self):
        """LPT1 left lit by a stopped show, then a show playing on LPT2."""
        self.need_fake_port()
        self.write_data(show=LIT_SHOW)
        self.start_main_screen_in_shell()
        self.wait_show_running(0)
        self.stop_show()
        self.session.send_keys("p")
        self.wait_settled(lambda t: PORT_TITLE in t[17], "the port dialog")
        self.session.send_keys("2")
        self.wait_settled(lambda t: KEY_HELP in t[17], "the key help back")
        count = len(self.port_log())
        self.session.send_keys("Space")
        log = self.wait_port_writes(count + 4, "the show on LPT2")
        self.assertEqual({p for p, _ in log[count:]}, {1})
        self.assertNotEqual(last_bytes(log)[0], 0, "LPT1 is lit")

    def assert_both_ports_dark(self):
        last = last_bytes(self.port_log())
        self.assertEqual(last, {0: 0, 1: 0}, "the last byte of every port used")

    def test_a_signal_from_outside(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                self.fresh_run()
                self.lit_on_two_ports()
                os.kill(self.garland_pid(), sig)
                self.assert_terminal_restored(128 + sig)
                self.assert_both_ports_dark()

    # Every signal whose default action ends a program, from outside, and the
    # crash signals: the lamps go dark, the terminal comes back, and the
    # program still ends by the signal (a service sees how it ended).
    ENDING = ("SIGTERM", "SIGHUP", "SIGINT", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM",
              "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGPOLL", "SIGPWR", "SIGSTKFLT",
              "SIGRTMIN", "SIGRTMIN+1", "SIGRTMAX")
    CRASH = ("SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT", "SIGTRAP", "SIGSYS")

    @staticmethod
    def number(name):
        if name.startswith("SIGRTMIN+"):
            return signal.SIGRTMIN + int(name[len("SIGRTMIN+"):])
        return int(getattr(signal, name))

    def lit_on_one_port(self):
        self.need_fake_port()
        self.write_data(show=LIT_SHOW)
        self.start_main_screen_in_shell()
        self.wait_show_running(0)

    def test_every_ending_signal_puts_the_lamps_out(self):
        for name in self.ENDING + self.CRASH:
            with self.subTest(signal=name):
                self.fresh_run()
                self.lit_on_one_port()
                sig = self.number(name)
                os.kill(self.garland_pid(), sig)
                self.assert_terminal_restored(128 + sig)
                self.assertEqual(last_bytes(self.port_log()), {0: 0}, "the last byte of LPT1")

    def test_a_closed_pipe_or_the_file_size_limit_ends_nothing(self):
        for name in ("SIGPIPE", "SIGXFSZ"):
            with self.subTest(signal=name):
                self.fresh_run()
                self.lit_on_one_port()
                os.kill(self.garland_pid(), self.number(name))
                # The show plays on.
                self.wait_show_running(len(self.port_log()))
                self.assertTrue(self.screen()[0].startswith(TITLE), "the screen is still up")
                os.kill(self.garland_pid(), signal.SIGTERM)
                self.assert_terminal_restored(128 + signal.SIGTERM)
                self.assertEqual(last_bytes(self.port_log()), {0: 0})

    def test_the_exit_confirmation(self):
        self.lit_on_two_ports()
        self.stop_show()
        self.session.send_keys("Escape")
        self.wait_settled(lambda t: "Закончить работу?" in t[16], "the exit question")
        self.session.send_keys("Enter")
        self.assert_terminal_restored(0)
        self.assert_both_ports_dark()

    def test_a_break_in_a_typed_line(self):
        self.lit_on_two_ports()
        self.stop_show()
        self.session.send_keys("s")
        self.wait_screen(lambda t: t[13][28:32] == "    ", "the speed field cleared")
        self.session.send_keys("C-c")
        self.wait_settled(lambda t: t[14].startswith("Hit any key"), "the break report")
        self.assertNotEqual(last_bytes(self.port_log())[0], 0, "lit until the program ends")
        self.settle(ms=500)
        self.session.send_keys("Enter")
        self.assert_terminal_restored(1)
        self.assert_both_ports_dark()


if __name__ == "__main__":
    unittest.main()
