"""`ruraze host` refuses a log file it cannot write (exit 2, a clear line, no
folder made), and says in one line that it waits for the router and in one
line that it is connected, instead of only the plug-in's connect error every
second. While it waits, the console shows the first connect error and then
a line every few seconds that counts the ones it held back; the log file
keeps every one. Above level info, a router that does not answer
"ruraze.list" is asked once, and the host says once that it cannot tell the
connection."""

import os
import re
import socket
import sys
import tempfile
import threading

from devkit_support import Process, Tally, run, tool

ruraze, plugin = tool(sys.argv[1]), sys.argv[2]
t = Tally("host status")
scratch = tempfile.mkdtemp(prefix="ruraze-host-")
with open(os.path.join(scratch, "plain"), "w") as f:
    f.write("x")

for path, reason in [(os.path.join(scratch, "missing", "dir", "x.log"), "does not exist"),
                     (os.path.join(scratch, "plain", "x.log"), "is not a folder")]:
    out = run(ruraze + ["host", plugin, "--router", "tcp://127.0.0.1:1", "--log-file", path], stdin="stop\n",
              timeout=30)
    t.check(out.returncode == 2 and "cannot write the log file '%s'" % path in out.stderr and reason in out.stderr,
            "log file %s: %r" % (path, out))
t.check(not os.path.exists(os.path.join(scratch, "missing")), "no folder is made for the log file")

# A port held bound but not listening: the plug-in's connects are refused
# until the test listens on it, so no other program can take it meanwhile.
holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
holder.bind(("127.0.0.1", 0))
address = "tcp://127.0.0.1:%d" % holder.getsockname()[1]
log_file = os.path.join(scratch, "plugin.log")
held = r"host: the plug-in's connect error above came (\d+) more times? in \d+ s"
host = Process([*ruraze, "host", plugin, "--router", address, "--log-level", "info", "--log-file", log_file])
accepted = []
try:
    try:
        host.wait_line(r"host: waiting for the router at %s" % address, timeout=30)
        # Two summaries: a few seconds of refused connects each.
        host.wait_count(held, 2, timeout=30)
        holder.listen(1)

        def accept():
            conn, _ = holder.accept()
            accepted.append(conn)
            conn.recv(65536)  # the registration record

        threading.Thread(target=accept, daemon=True).start()
        host.wait_line(r"host: connected to the router at %s" % address, timeout=30)
        t.check(True, "")
    except AssertionError as error:
        t.check(False, str(error))
    with host.cond:
        lines = list(host.lines)
    t.check(sum("host: waiting for the router" in line for line in lines) == 1,
            "one waiting line for all the refused attempts:\n" + "\n".join(lines))
    t.check(sum("host: connected to the router" in line for line in lines) == 1, "one connected line")
    shown = sum("Connect error" in line for line in lines)
    counted = sum(int(m.group(1)) for m in (re.search(held, line) for line in lines) if m)
    t.check(shown == 1, "the console shows the first connect error only, not %d:\n%s" % (shown, "\n".join(lines)))
    with open(log_file, errors="replace") as f:
        logged = sum("Connect error" in line for line in f)
    # Every refused connect came before the connection: the summaries said
    # them all before the connected line.
    t.check(logged >= 6 and shown + counted == logged,
            "the log file keeps every connect error (%d), the console shows %d and counts %d"
            % (logged, shown, counted))
finally:
    code = host.stop(by_line=True)
    for conn in accepted:
        conn.close()
    holder.close()
t.check(code == 0, "the host stops cleanly (exit %s)" % code)

# A router that accepts and reads every connection and never writes a byte.
silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
silent.bind(("127.0.0.1", 0))
silent.listen(16)
silent_address = "tcp://127.0.0.1:%d" % silent.getsockname()[1]
list_asks = []


def read_silently(conn):
    data = b""
    while b'"ruraze.list"' not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return
        data += chunk
    list_asks.append(conn)


def accept_silently():
    while True:
        try:
            conn, _ = silent.accept()
        except OSError:
            return
        threading.Thread(target=read_silently, args=(conn,), daemon=True).start()


threading.Thread(target=accept_silently, daemon=True).start()
host = Process([*ruraze, "host", plugin, "--router", silent_address])
try:
    try:
        host.wait_line(r'host: the router at %s does not answer "ruraze.list"' % silent_address, timeout=30)
    except AssertionError as error:
        t.check(False, "%s\n(%d list connections)" % (error, len(list_asks)))
finally:
    code = host.stop(by_line=True)
    silent.close()
with host.cond:
    lines = list(host.lines)
t.check(sum("does not answer" in line for line in lines) == 1, "said once:\n" + "\n".join(lines))
t.check(len(list_asks) == 1, "the silent router is asked once, not %d times" % len(list_asks))
t.check(code == 0, "the host on a silent router stops cleanly (exit %s)" % code)
t.finish()
