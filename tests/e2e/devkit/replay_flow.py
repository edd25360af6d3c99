"""`ruraze replay` plays a demo's recorded requests against a running plug-in
(`ruraze host`, with `ruraze peers` beside it) and compares the answers with
the recorded ones, leaving out "Sequence" and "SessionId": exit 0 when they
are the same, 1 with each difference named, 2 for a sender the trace does
not know or no router. What the plug-in sends to each receiver is compared
too, in order, member by member; a replay without the plug-in registered
stops at once."""

import json
import os
import re
import socket
import sys
import tempfile
import time

from devkit_support import Process, Tally, run, start_router, tool

ruraze, plugin = tool(sys.argv[1]), sys.argv[2]
t = Tally("replay flow")
scratch = tempfile.mkdtemp(prefix="ruraze-replay-")
demo_dir = os.path.join(scratch, "demo")
out = run(ruraze + ["demo", "--library", plugin, "--out", demo_dir, "--seed", "3", "--quiet"], timeout=120)
t.check(out.returncode == 0, "the recorded day: %r" % out)
trace = os.path.join(demo_dir, "trace.jsonl")
with open(trace) as f:
    records = [json.loads(line) for line in f if line.strip()]
played = [r for r in records if r["Event"] == "Message" and r["Package"]["MsgType"] == "Request"
          and r["From"] != "Business_RUrazeApp"]

# The same day with one recorded answer changed: the version the plug-in gave.
changed = os.path.join(scratch, "changed.jsonl")
with open(changed, "w") as f:
    for r in records:
        p = r.get("Package", {})
        if (p.get("MsgType") == "Response" and p.get("ReqType") == "Query" and p.get("Sender") == "Business_RUrazeApp"
                and "RUrazeVersion" in p.get("Parameter", {})):
            p["Parameter"]["RUrazeVersion"] = "9.9.9"
        f.write(json.dumps(r) + "\n")

# The same day with the plug-in's forwarded camera click changed (State 2, it
# sends 1), and with one of its messages left out (the replay gets one more).
def rewritten(name, change):
    path = os.path.join(scratch, name)
    with open(trace) as source, open(path, "w") as f:
        for r in (json.loads(line) for line in source if line.strip()):
            if change(r) is not False:
                f.write(json.dumps(r) + "\n")
    return path


def forwarded_click(r):
    p = r.get("Package", {})
    return (r["Event"] == "Message" and r["From"] == "Business_RUrazeApp" and p.get("MsgType") == "Request"
            and p.get("Parameter", {}).get("Action") == "BoardCameraBtnClick")


def set_state(r):
    if forwarded_click(r):
        r["Package"]["Parameter"]["State"] = 2


camera = rewritten("camera.jsonl", set_state)


def plugin_broadcast(r):
    p = r.get("Package", {})
    return (r["Event"] == "Message" and r["From"] == "Business_RUrazeApp" and p.get("MsgType") == "Request"
            and p.get("Receiver") == "All")


def set_screensaver(r):
    if plugin_broadcast(r):
        r["Package"]["Parameter"]["Actions"]["ScreensaverApp"]["Time"] = 31


screensaver = rewritten("screensaver.jsonl", set_screensaver)
broadcasts = [r for r in records if plugin_broadcast(r)]
receivers = sorted(broadcasts[0]["To"]) if broadcasts else []
dropped = rewritten("dropped.jsonl", lambda r: not forwarded_click(r))

router, address = start_router(ruraze)
peers = Process([*ruraze, "peers", "--router", address])
host = None
try:
    peers.wait_line(r"Ctrl-C stops")
    out = run(ruraze + ["replay", trace, "--router", address], timeout=120)
    t.check(out.returncode == 2 and "Business_RUrazeApp is not registered at %s" % address in out.stderr
            and "ruraze host" in out.stderr and "ok" not in out.stdout, "no plug-in at the router: %r" % out)
    host = Process([*ruraze, "host", plugin, "--router", address, "--log-level", "warn"])
    host.wait_line(r"host: connected to the router")
    router.wait_line(r"registered Business_RUrazeApp from")

    out = run(ruraze + ["replay", trace, "--router", address], timeout=120)
    t.check(out.returncode == 0 and "replay: %d of %d answers as recorded" % (len(played), len(played)) in out.stdout,
            "the same day replayed: %r" % out)
    t.check(len(re.findall(r"\n  ok    \d+\. ", out.stdout)) == len(played), "one line a request: %r" % out.stdout)
    # A broadcast counts once for each receiver.
    sent = sum(len(r["To"]) for r in records if r["Event"] == "Message" and r["From"] == "Business_RUrazeApp"
               and r["Package"]["MsgType"] == "Request")
    t.check("%d of %d messages of the plug-in as recorded" % (sent, sent) in out.stdout,
            "every message of the plug-in compared: %r" % out.stdout)

    out = run(ruraze + ["replay", camera, "--router", address], timeout=120)
    t.check(out.returncode == 1 and "%d of %d answers as recorded" % (len(played), len(played)) in out.stdout
            and "Business_RUrazeApp \u2192 Business_MeetingApp  Event BoardCameraBtnClick" in out.stdout
            and "Parameter/State: recorded 2, got 1" in out.stdout and "1 differ" in out.stdout,
            "a changed message of the plug-in is named: %r" % out)
    out = run(ruraze + ["replay", camera, "--router", address, "--ignore", "Parameter/State"], timeout=120)
    t.check(out.returncode == 0, "--ignore leaves a member out: %r" % out)
    # One change in a broadcast: one difference, naming every receiver,
    # whatever number of connections it reached.
    out = run(ruraze + ["replay", screensaver, "--router", address], timeout=120)
    blocks = [line for line in out.stdout.splitlines() if line.startswith("  DIFF  ")]
    t.check(len(broadcasts) == 2 and len(receivers) > 2, "the day broadcasts twice: %d" % len(broadcasts))
    t.check(out.returncode == 1 and len(blocks) == 2
            and all(b.startswith("  DIFF  %d receivers (%s): " % (len(receivers), ", ".join(receivers))) for b in blocks)
            and out.stdout.count("Parameter/Actions/ScreensaverApp/Time: recorded 31, got 30") == 2
            and "2 differ" in out.stdout, "a broadcast's change is one block: %r" % out.stdout)
    # An --ignore that leaves out nothing is said, with what it likely meant;
    # the summary says what was left out.
    out = run(ruraze + ["replay", screensaver, "--router", address,
                        "--ignore", "Parameter/Actions/ScreensaverApp/Tme"], timeout=120)
    t.check(out.returncode == 1 and "--ignore 'Parameter/Actions/ScreensaverApp/Tme' left out nothing" in out.stderr
            and "did you mean 'Parameter/Actions/ScreensaverApp/Time'?" in out.stderr,
            "an --ignore that matches nothing: %r" % out)
    out = run(ruraze + ["replay", screensaver, "--router", address, "--ignore", "Time"], timeout=120)
    summary = out.stdout.strip().splitlines()[-1] if out.stdout.strip() else ""
    t.check(out.returncode == 0 and summary.startswith("replay: ")
            and "not compared: Sequence, SessionId, Time (left out of %d messages)" % (2 * len(receivers)) in summary,
            "the summary says what was not compared: %r" % out)

    # --json: one document for CI, the same verdict.
    out = run(ruraze + ["replay", camera, "--router", address, "--json"], timeout=120)
    try:
        report = json.loads(out.stdout)
    except ValueError:
        report = {}
    t.check(out.returncode == 1 and report.get("Outcome") == "differ"
            and report.get("Answers") == {"Same": len(played), "Recorded": len(played)}
            and report.get("Differ") == 1 and len(report.get("Requests", [])) == len(played)
            and report.get("SentDifferences", [{}])[0].get("Receivers") == ["Business_MeetingApp"]
            and report["SentDifferences"][0].get("Differences") == [{"Path": "Parameter/State", "Recorded": "2", "Got": "1"}],
            "--json: %r" % out)
    out = run(ruraze + ["replay", trace, "--router", address, "--json", "--ignore", "Time"], timeout=120)
    report = json.loads(out.stdout) if out.stdout.startswith("{") else {}
    t.check(out.returncode == 0 and report.get("Outcome") == "same"
            and {"Member": "Time", "LeftOut": 2 * len(receivers)} in report.get("NotCompared", []),
            "--json as recorded: %r" % out)

    out = run(ruraze + ["replay", dropped, "--router", address], timeout=120)
    t.check(out.returncode == 1 and "BoardCameraBtnClick" in out.stdout and "not in the trace" in out.stdout,
            "a message the trace does not hold is named: %r" % out)
    with open(trace) as f:
        out = run(ruraze + ["replay", "-", "--router", address], stdin=f.read(), timeout=120)
    t.check(out.returncode == 0 and "from standard input" in out.stdout, "the trace on standard input: %r" % out)

    out = run(ruraze + ["replay", changed, "--router", address], timeout=120)
    t.check(out.returncode == 1 and 'Parameter/RUrazeVersion: recorded "9.9.9", got "3.2.1-dev"' in out.stdout
            and "1 differ" in out.stdout, "a changed answer is named: %r" % out)

    platform = [r for r in played if r["Package"]["Sender"] == "Business_Platform"]
    out = run(ruraze + ["replay", trace, "--router", address, "--sender", "Business_Platform"], timeout=120)
    t.check(out.returncode == 0 and len(re.findall(r"\n  ok    \d+\. ", out.stdout)) == len(platform)
            and "requests of Business_Platform from" in out.stdout, "one sender: %r" % out)

    # As `send --as` takes it: the application's name for its business name.
    out = run(ruraze + ["replay", trace, "--router", address, "--sender", "Platform"], timeout=120)
    t.check(out.returncode == 0 and len(re.findall(r"\n  ok    \d+\. ", out.stdout)) == len(platform)
            and "requests of Business_Platform from" in out.stdout, "--sender Platform: %r" % out)

    out = run(ruraze + ["replay", trace, "--router", address, "--sender", "Business_Platfrom"])
    t.check(out.returncode == 2 and "no request of 'Business_Platfrom'" in out.stderr
            and "did you mean 'Business_Platform'?" in out.stderr, "an unknown sender: %r" % out)

    # Without the peers, the plug-in's calls to the applications the replay
    # does not play go nowhere: said before playing.
    peers.stop()
    for _ in range(100):
        held = run(ruraze + ["list", "-q", "--router", address]).stdout
        if "MeetingApp" not in held and "RUrazeApp " not in held:
            break
        time.sleep(0.05)
    out = run(ruraze + ["replay", trace, "--router", address, "--sender", "Platform"], timeout=120)
    t.check("nobody holds MeetingApp at the router" in out.stdout and "nobody holds RUrazeApp" in out.stdout
            and "nobody holds Business_Platform" not in out.stdout, "the applications nobody plays: %r" % out.stdout)
except AssertionError as error:
    t.check(False, str(error))
finally:
    if host:
        host.stop(by_line=True)
    peers.stop()
    router.stop()

holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
holder.bind(("127.0.0.1", 0))
out = run(ruraze + ["replay", trace, "--router", "tcp://127.0.0.1:%d" % holder.getsockname()[1]])
holder.close()
t.check(out.returncode == 2 and "no router at" in out.stderr, "no router: %r" % out)
t.finish()
