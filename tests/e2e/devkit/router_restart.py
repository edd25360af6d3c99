"""When the router goes away, `ruraze peers` says so once, tries again every
second, and when a router listens on the same address again it says it is
back and registers every name of its peers again; the peers then answer as
before. `ruraze monitor`, which has nothing to do without the router, ends
with exit 1 and a line that says the router is lost."""

import subprocess
import sys

from devkit_support import Process, Tally, emulated, tool

ruraze = tool(sys.argv[1])
tally = Tally("router_restart")


def start_router_at(listen):
    router = Process([*ruraze, "router", "--listen", listen])
    return router, router.wait_line(r"router listening on (tcp://127\.0\.0\.1:\d+)").group(1)


router, address = start_router_at("tcp://127.0.0.1:0")
peers = Process([*ruraze, "peers", "--router", address, "--seed", "7"])
monitor = None
routers = [router]
lost = "lost the router at %s; reconnecting" % address
back = "reconnected to %s" % address
try:
    peers.wait_line(r"^peers of .* run on ")
    names = []
    for line in peers.lines:
        if line.startswith("peer ") and " registered as " in line:
            names += line.split(" registered as ", 1)[1].split(", ")
    tally.check(len(names) >= 2, "the peers registered names: %s" % peers.lines)
    monitor = Process([*ruraze, "monitor", "--router", address])
    monitor.wait_line(r"^monitoring ")
    router.wait_line(r"monitor attached")

    # The router stops: the monitor ends with 1, the peers wait for it.
    router.stop(by_line=True)
    code = monitor.proc.wait(20)
    monitor.reader.join(5)
    tally.check(code == 1, "the monitor ends with 1 when the router is lost: exit %s, %s" % (code, monitor.lines))
    tally.check(("lost the router at %s" % address) in "\n".join(monitor.lines),
                "the monitor says it lost the router: %s" % monitor.lines)
    peers.wait_line("^" + lost.replace(".", r"\.") + "$", timeout=20)
    tally.check(peers.proc.poll() is None, "the peers keep running without the router")

    for round_ in (1, 2):
        router, again = start_router_at(address)
        routers.append(router)
        tally.check(again == address, "the router listens on the same address again: %s" % again)
        peers.wait_count("^" + back.replace(".", r"\.") + "$", round_, timeout=30)
        for name in names:
            router.wait_line(r"registered %s from " % name, timeout=20)
        tally.check(True, "round %d: every name registered again" % round_)
        tally.check(sum(1 for l in peers.lines if l == lost) == round_,
                    "one line per lost connection, not one per attempt: %s" % peers.lines)
        answer = subprocess.run([*ruraze, "send", "--router", address, "--as", "TestApp", "--to", names[-1],
                                 "event", "Ping", "--wait", "10"], capture_output=True, text=True, timeout=60)
        tally.check(answer.returncode == 0, "round %d: a reconnected peer answers: %s %s"
                    % (round_, answer.stdout, answer.stderr))
        if round_ == 1:
            # The second time the router is killed outright (by its process id)
            # where a signal can end it; under Wine it is stopped by its line.
            if emulated():
                router.stop(by_line=True)
            else:
                router.proc.kill()
                router.stop()
            peers.wait_count("^" + lost.replace(".", r"\.") + "$", 2, timeout=20)
            tally.check(peers.proc.poll() is None, "the peers keep running after the second loss")

    code = peers.stop()
    tally.check(code == 0, "the peers stop with 0: %s %s" % (code, peers.lines))
    tally.check(any(l.startswith("peers stopped after answering ") for l in peers.lines),
                "the peers say they stopped: %s" % peers.lines)
except AssertionError as failure:
    tally.check(False, str(failure))
finally:
    for process in [peers, monitor, *routers]:
        if process is not None:
            process.stop()
tally.finish()
