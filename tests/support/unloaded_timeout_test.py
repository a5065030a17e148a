#!/usr/bin/env python3
"""Holds cmake/unloaded-timeout, which bounds each GoogleTest suite's run and
each test's own: a program's status comes through, a hang ends with 124 and
takes what it started with it, and load on its processors stretches the
bound rather than ending a program that is only slowed."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BOUND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "unloaded-timeout")


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def bounded(seconds, *command, **options):
    return subprocess.run([BOUND, str(seconds)] + list(command), capture_output=True, text=True, **options)


class UnloadedTimeout(unittest.TestCase):
    def test_the_programs_status_comes_through(self):
        cases = [
            ("exits 0", [sys.executable, "-c", "pass"], 0),
            ("exits 3", [sys.executable, "-c", "raise SystemExit(3)"], 3),
            ("killed by SIGSEGV", [sys.executable, "-c", "import os, signal; os.kill(os.getpid(), signal.SIGSEGV)"],
             128 + 11),
            ("cannot start", ["/nonexistent/kestrin-program"], 127),
        ]
        for name, command, status in cases:
            with self.subTest(name):
                done = bounded(60, *command, timeout=120)
                self.assertEqual(done.returncode, status, done.stderr)
        for bound in ("soon", "nan", "-5"):
            with self.subTest(bound):
                done = bounded(bound, "true", timeout=60)
                self.assertEqual(done.returncode, 125)
                self.assertIn("%r is not a number of seconds" % bound, done.stderr)

    def test_a_hang_ends_with_what_it_started(self):
        # A grandchild left running would hold the test's output open, and
        # whoever reads it (CTest) would wait for it past the bound.
        hang = [sys.executable, "-c",
                "import subprocess, time; print(subprocess.Popen(['sleep', '3600']).pid, flush=True); time.sleep(3600)"]
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            status = subprocess.run([BOUND, "1"] + hang, stdout=out, stderr=err, timeout=600).returncode
            out.seek(0)
            grandchild = int(out.read())
            err.seek(0)
            told = err.read()
        # The request to end reaches it with its parent's; a loaded machine
        # may take a moment to carry it out.
        deadline = time.monotonic() + 60
        while (running := alive(grandchild)) and time.monotonic() < deadline:
            time.sleep(0.1)
        if running:
            os.kill(grandchild, signal.SIGKILL)
        self.assertEqual(status, 124, told)
        self.assertIn("was ended after", told)
        self.assertFalse(running, "the hung program's child %d was left running" % grandchild)

    def test_load_on_its_processors_stretches_the_bound(self):
        # Pinned to one processor beside three busy loops, a 6 s sleep is
        # at most 2 s of an unloaded machine: a 2.5 s bound lets it end,
        # which the clock's would have ended at 4 s. More load from
        # elsewhere only stretches the bound further.
        processor = str(min(os.sched_getaffinity(0)))
        loops = [subprocess.Popen(["taskset", "-c", processor, sys.executable, "-c", "while True: pass"])
                 for _ in range(3)]
        try:
            done = subprocess.run(["taskset", "-c", processor, BOUND, "2.5", "sleep", "6"], capture_output=True,
                                  text=True, timeout=600)
        finally:
            for loop in loops:
                loop.kill()
                loop.wait()
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
