"""The helper processes this script starts, and its own messages."""

import ctypes
import re
import signal
import subprocess
import sys
import time

_libc = ctypes.CDLL(None, use_errno=True)


def log(message):
    print(message, file=sys.stderr, flush=True)


def end_with_us():
    """PR_SET_PDEATHSIG: a helper gets SIGTERM when this script goes."""
    _libc.prctl(1, signal.SIGTERM, 0, 0, 0)


class Helper:
    """A process this script started; its output goes to a file."""

    def __init__(self, name, argv, folder, stdin=False):
        self.name = name
        self.out_path = f"{folder}/{name}.out"
        self.out = open(self.out_path, "w")
        self.process = subprocess.Popen(
            argv, stdout=self.out, stderr=subprocess.STDOUT,
            stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
            preexec_fn=end_with_us, cwd=folder)
        self.pid = self.process.pid

    def wait_for_line(self, pattern, timeout=10.0):
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while time.monotonic() < deadline:
            with open(self.out_path) as f:
                for line in f:
                    found = regex.search(line)
                    if found:
                        return found
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        raise RuntimeError(f"{self.name}: no line matching {pattern!r} (see {self.out_path})")

    def stop(self, timeout=10.0):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        self.out.close()


class Helpers:
    """The helpers of one stage, stopped together, the last started first."""

    def __init__(self, folder):
        self.folder = folder
        self.started = []

    def start(self, name, argv, **kw):
        helper = Helper(name, argv, self.folder, **kw)
        self.started.append(helper)
        return helper

    def stop_all(self):
        for helper in reversed(self.started):
            helper.stop()
        self.started = []
