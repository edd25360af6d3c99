"""Helpers for the devkit's end-to-end tests: run `ruraze` subcommands as
child processes, and talk to the development router as a small scripted
peer over loopback (framed records: line feed, length, line feed, JSON)."""

import json
import os
import re
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402,F401  (the devkit tests take it from here)


def tool(path):
    """The command that runs the built tool at `path`: under the cross
    build's emulator (RURAZE_EMULATOR, Wine) when the build sets one."""
    emulator = os.environ.get("RURAZE_EMULATOR")
    return [emulator, path] if emulator else [path]


def emulated():
    return bool(os.environ.get("RURAZE_EMULATOR"))


def frame(obj):
    payload = json.dumps(obj, separators=(",", ":")).encode()
    return b"\n" + str(len(payload)).encode() + b"\n" + payload


class Records:
    """Cuts framed records out of a byte stream."""

    def __init__(self):
        self.buffer = b""

    def feed(self, data):
        self.buffer += data
        out = []
        while True:
            m = re.match(rb"\n(\d{1,7})\n", self.buffer)
            if not m:
                return out
            length = int(m.group(1))
            start = m.end()
            if len(self.buffer) < start + length:
                return out
            out.append(json.loads(self.buffer[start:start + length]))
            self.buffer = self.buffer[start + length:]


class Process:
    """A child process whose output lines are collected; stopped on close."""

    def __init__(self, args, env=None):
        self.args = args
        self.lines = []
        self.cond = threading.Condition()
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     stdin=subprocess.PIPE, env=env)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.cond:
                self.lines.append(raw.decode(errors="replace").rstrip("\r\n"))
                self.cond.notify_all()

    def wait_line(self, pattern, timeout=10.0):
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        with self.cond:
            while True:
                for line in self.lines:
                    m = regex.search(line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("no line matching %r from %s; got:\n%s"
                                         % (pattern, " ".join(self.args[:3]), "\n".join(self.lines)))
                self.cond.wait(left)

    def wait_count(self, pattern, count, timeout=10.0):
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        with self.cond:
            while sum(1 for line in self.lines if regex.search(line)) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("fewer than %d lines matching %r; got:\n%s"
                                         % (count, pattern, "\n".join(self.lines)))
                self.cond.wait(left)

    def stop(self, timeout=10.0, by_line=None):
        """Stops the tool: by a line "stop" on its standard input, or by
        SIGTERM. Under Wine a signal ends the process before it can stop
        cleanly, so the line is the default there."""
        if by_line is None:
            by_line = emulated()
        if self.proc.poll() is None:
            if by_line:
                try:
                    self.proc.stdin.write(b"stop\n")
                    self.proc.stdin.flush()
                except OSError:
                    pass
            else:
                self.proc.terminate()
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout)
        return self.proc.returncode


def start_router(ruraze):
    router = Process([*ruraze, "router", "--listen", "tcp://127.0.0.1:0"])
    address = router.wait_line(r"router listening on (tcp://127\.0\.0\.1:\d+)").group(1)
    return router, address


def port_of(address):
    return int(address.rsplit(":", 1)[1])


class Peer:
    """A scripted application: registers `names`, answers requests that ask
    for an answer with answer(request) -> (result, parameter) or None (stay
    silent), and keeps everything it received."""

    def __init__(self, address, names, answer=None):
        self.sock = socket.create_connection(("127.0.0.1", port_of(address)), timeout=5)
        self.sock.settimeout(None)
        self.names = names
        self.answer = answer
        self.received = []
        self.cond = threading.Condition()
        for name in names:
            self.send({"MsgType": "Request", "ReqType": "RegTrace", "Sender": name, "Receiver": "Platform",
                       "Timeout": 5, "Sequence": "SEQ100001", "SessionId": name + "100001"})
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def send(self, obj):
        self.sock.sendall(frame(obj))

    def _run(self):
        records = Records()
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                return
            if not data:
                return
            for package in records.feed(data):
                with self.cond:
                    self.received.append(package)
                    self.cond.notify_all()
                if package.get("MsgType") == "Request" and package.get("NeedResponse") and self.answer:
                    outcome = self.answer(package)
                    if outcome is None:
                        continue
                    result, parameter = outcome
                    response = dict(package)
                    response.update({"MsgType": "Response", "Sender": package.get("Receiver", ""),
                                     "Receiver": package.get("Sender", ""), "Result": result,
                                     "Parameter": parameter})
                    if result != "Success":
                        response.update({"ErrCode": "999", "ErrMsg": "refused by the test peer"})
                    self.send(response)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


def check(condition, message):
    if not condition:
        print("FAILED: " + message, file=sys.stderr)
        sys.exit(1)


class Outcome:
    """What a finished (or stopped) tool run printed."""

    def __init__(self, returncode, stdout, stderr, timed_out=False):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.timed_out = timed_out

    def __repr__(self):
        return "exit %s%s\n--- stdout\n%s--- stderr\n%s" % (
            self.returncode, " (did not end in time, killed)" if self.timed_out else "", self.stdout, self.stderr)


def run(command, stdin=None, env=None, timeout=60):
    """Runs a tool to its end; one that does not end in `timeout` seconds is
    killed and reported as such (returncode None)."""
    full_env = None
    if env:
        full_env = dict(os.environ)
        full_env.update(env)
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=full_env)
    try:
        out, err = proc.communicate(stdin.encode() if stdin is not None else b"", timeout=timeout)
        return Outcome(proc.returncode, out.decode(errors="replace"), err.decode(errors="replace"))
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return Outcome(None, out.decode(errors="replace"), err.decode(errors="replace"), timed_out=True)


def read_terminal(controller):
    """Everything a tool wrote to the pseudo-terminal whose controlling side
    is `controller`, until the terminal is gone."""
    shown = b""
    while True:
        try:
            chunk = os.read(controller, 4096)
        except OSError:  # the terminal is gone once the tool ended
            break
        if not chunk:
            break
        shown += chunk
    return shown
