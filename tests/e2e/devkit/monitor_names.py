"""`ruraze monitor` says at once when its filter names what nobody holds or
no message carries (`--app RUrazApp`, `--word Rset`), with the nearest name,
and watches on; a kind that is none is refused with the nearest (exit 2). An
answer to a broadcast shows who answered, not "All"."""

import sys

from devkit_support import Peer, Process, Tally, run, start_router, tool

ruraze = tool(sys.argv[1])
t = Tally("monitor names")

out = run(ruraze + ["monitor", "--kind", "evnt", "--router", "tcp://127.0.0.1:1"], timeout=20)
t.check(out.returncode == 2 and "did you mean 'event'?" in out.stderr, "--kind evnt: %r" % out)

router, address = start_router(ruraze)
peers = []
watchers = []
try:
    meeting = Peer(address, ["Business_MeetingApp", "MeetingApp"], lambda r: ("Success", {"Done": True}))
    projector = Peer(address, ["Business_ProjectorApp", "ProjectorApp"], lambda r: ("Success", {}))
    peers = [meeting, projector]
    router.wait_line(r"registered ProjectorApp")
    slips = [
        (["--app", "RUrazApp"], r"nobody holds 'RUrazApp' at the router now; did you mean 'RUrazeApp'\?"),
        (["--app", "ProjectorAp"], r"nobody holds 'ProjectorAp' .*did you mean '(Business_)?ProjectorApp'\?"),
        (["--word", "Rset"], r"uses the word 'Rset'; did you mean 'Reset'\?"),
    ]
    for args, pattern in slips:
        watcher = Process([*ruraze, "monitor", *args, "--router", address])
        watchers.append(watcher)
        try:
            watcher.wait_line(pattern, timeout=20)
            watcher.wait_line(r"^monitoring ", timeout=20)
            t.check(True, "")
        except AssertionError as error:
            t.check(False, "%s: %s" % (args, error))
    # What is held and known is watched without a word.
    quiet = Process([*ruraze, "monitor", "--app", "MeetingApp", "--word", "Reset", "--count", "1",
                     "--router", address])
    watchers.append(quiet)
    broadcast = Process([*ruraze, "monitor", "--responses", "--count", "2", "--router", address])
    watchers.append(broadcast)
    for watcher in (quiet, broadcast):
        watcher.wait_line(r"^monitoring ", timeout=20)
    out = run(ruraze + ["send", "--router", address, "--as", "Platform", "--to", "All", "event", "Reset",
                        "--wait", "5"], timeout=30)
    t.check(out.returncode == 0, "the broadcast is answered: %r" % out)
    t.check(quiet.proc.wait(20) == 0, "the held, known filter shows its message")
    quiet.reader.join(5)
    t.check(not any("nobody holds" in line or "uses the word" in line for line in quiet.lines),
            "no warning for a held name and a known word: %s" % quiet.lines)
    t.check(broadcast.proc.wait(20) == 0, "both answers are shown")
    broadcast.reader.join(5)
    answers = [line for line in broadcast.lines if "\u2192" in line]
    senders = sorted(line.split("\u2192")[0].split()[-1] for line in answers)
    t.check(senders == ["Business_MeetingApp", "Business_ProjectorApp"],
            "each answer names who answered: %s" % answers)
finally:
    for watcher in watchers:
        watcher.stop()
    for peer in peers:
        peer.close()
    router.stop()
t.finish()
