"""Mistakes on the command line are told in the kit's own words, never in the
parser's ("At Most 1 required but received 2", "Could not convert: --wait =
1.5"), with the nearest word where there is one, and exit 2 like every other
mistake; `send --wait` takes fractions of a second."""

import sys

from devkit_support import Peer, Tally, run, start_router, tool

ruraze = tool(sys.argv[1])
t = Tally("cli messages")
raw = ("At Most", "required but received", "Could not convert", "not in {", "excludes", "required TEXT")

mistakes = [
    (["send", "--as", "A", "--as", "B", "--to", "RUrazeApp", "event", "X"], "--as is given 2 times; give it once"),
    (["send", "--as", "A", "--to", "B", "event", "X", "--wait", "abc"],
     "--wait takes a number (fractions too: 0.5), not 'abc'"),
    (["send", "--as", "Platform", "--to", "RUrazeApp", "event", "X", "--wait", "0"], "--wait is a number of seconds"),
    (["send", "--as", "Platform", "--to", "RUrazeApp", "evnt", "X"],
     "KIND is event, query or ability, not 'evnt'; did you mean 'event'?"),
    (["demo", "--seed", "x"], "--seed takes a whole number from 0, not 'x'"),
    (["monitor", "--count", "many"], "--count takes a whole number, not 'many'"),
    (["demo", "--library", "a.so", "--host-command", "b"], "exclude each other"),
    (["demo", "--out"], "--out needs a value after it"),
    (["apps", "meetinap"], "did you mean 'MeetingApp'?"),
]
for args, words in mistakes:
    out = run(ruraze + args, timeout=20)
    t.check(out.returncode == 2 and words in out.stderr and not any(r in out.stderr for r in raw),
            "%s: wanted exit 2 and %r: %r" % (" ".join(args), words, out))

router, address = start_router(ruraze)
peers = []
try:
    peers.append(Peer(address, ["Business_MeetingApp", "MeetingApp"], lambda r: ("Success", {})))
    peers.append(Peer(address, ["Business_ProjectorApp", "ProjectorApp"], lambda r: None))
    router.wait_line(r"registered ProjectorApp")
    out = run(ruraze + ["send", "--router", address, "--as", "Platform", "--to", "MeetingApp", "event", "Reset",
                        "--wait", "1.5"], timeout=20)
    t.check(out.returncode == 0, "an answer within --wait 1.5: %r" % out)
    out = run(ruraze + ["send", "--router", address, "--as", "Platform", "--to", "ProjectorApp", "event", "Reset",
                        "--wait", "0.3"], timeout=20)
    t.check(out.returncode == 3 and "no answer within 0.3 s" in out.stderr, "no answer within 0.3 s: %r" % out)
finally:
    for peer in peers:
        peer.close()
    router.stop()
t.finish()
