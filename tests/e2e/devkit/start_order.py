"""Started before the router, `ruraze peers` waits and tries again as
`ruraze host` does, and both say so in the same line; once the router is
there the peers register and say that they are connected. A line on the
host's standard input that it does not know is named, not passed over."""

import socket
import sys
import threading

from devkit_support import Process, Tally, tool

ruraze, plugin = tool(sys.argv[1]), sys.argv[2]
t = Tally("start order")

# A port held bound but not listening: connects are refused until the test
# listens on it, and no other program can take it meanwhile.
holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
holder.bind(("127.0.0.1", 0))
address = "tcp://127.0.0.1:%d" % holder.getsockname()[1]
accepted = []
records = []
lock = threading.Condition()


def serve(conn):
    while True:
        try:
            data = conn.recv(65536)
        except OSError:
            return
        if not data:
            return
        with lock:
            records.append(data)
            lock.notify_all()


def accept_all():
    while True:
        try:
            conn, _ = holder.accept()
        except OSError:
            return
        accepted.append(conn)
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


host = Process([*ruraze, "host", plugin, "--router", address, "--log-level", "info"])
peers = Process([*ruraze, "peers", "--router", address, "--seed", "5"])
try:
    try:
        host_line = host.wait_line(r"host: (waiting for the router at .*)", timeout=30).group(1)
        peers_line = peers.wait_line(r"waiting for the router at .*", timeout=30).group(0)
        t.check(peers_line == host_line, "peers and host say the same: %r, %r" % (peers_line, host_line))
        t.check(address in peers_line, "the line names the address: %r" % peers_line)
        t.check(peers.proc.poll() is None, "peers do not give up on a missing router")
        # The plug-in's refused connects are a second apart, and the host
        # sums them up every few seconds; the peers try as often and say
        # nothing more meanwhile.
        host.wait_line(r"host: the plug-in's connect error above came \d+ more times? in", timeout=30)
        host.proc.stdin.write(b"stpo\n")
        host.proc.stdin.flush()
        host.wait_line(r"host: ignored the line 'stpo' on standard input", timeout=30)
        t.check(host.proc.poll() is None, "an unknown line does not stop the host")
        holder.listen(16)
        threading.Thread(target=accept_all, daemon=True).start()
        peers.wait_line(r"^connected to the router at %s$" % address, timeout=30)
        peers.wait_line(r"peer Platform registered as Business_Platform", timeout=30)
        peers.wait_line(r"peers of '.*' run on %s" % address, timeout=30)
        t.check(True, "")
    except AssertionError as error:
        t.check(False, str(error))
    with peers.cond:
        lines = list(peers.lines)
    t.check(sum("waiting for the router" in line for line in lines) == 1,
            "one waiting line for every refused attempt:\n" + "\n".join(lines))
    with lock:
        registered = lock.wait_for(lambda: all(name in b"".join(records) for name in
                                               (b'"Business_MeetingApp"', b'"MeetingApp"', b'"RUrazeApp"')),
                                   timeout=30)
        sent = b"".join(records)
    t.check(registered, "the peers registered their names: %r" % sent[:400])
finally:
    peers_code = peers.stop(by_line=True)
    host_code = host.stop(by_line=True)
    for conn in accepted:
        conn.close()
    holder.close()
t.check(peers_code == 0, "peers stop cleanly (exit %s)" % peers_code)
t.check(host_code == 0, "the host stops cleanly (exit %s)" % host_code)
t.finish()
