"""`ruraze monitor --json` sees every message of a short flow, in order, with
the full packages; `--trace` writes a header and the same lines, which
`ruraze render` draws; `--app`, `--kind`, `--requests`, `--word` filter, and
`-v` shows the parameters."""

import json
import os
import pty
import subprocess
import sys
import tempfile

from devkit_support import Peer, Process, check, emulated, read_terminal, run, start_router, tool

ruraze = tool(sys.argv[1])
router, address = start_router(ruraze)
trace = os.path.join(tempfile.mkdtemp(prefix="ruraze-monitor-"), "trace.jsonl")
monitor = Process([*ruraze, "monitor", "--json", "--count", "5", "--trace", trace, "--router", address])
filtered = Process([*ruraze, "monitor", "--app", "ProjectorApp", "--count", "1", "--router", address])
abilities = Process([*ruraze, "monitor", "--kind", "Ability", "--requests", "-v", "--count", "1", "--router", address])
pings = Process([*ruraze, "monitor", "--word", "Ping", "--count", "2", "--router", address])
# One more on a terminal, where a dropped record is shown in colour (not
# under an emulator, which does not see the pseudo-terminal as one).
controller, terminal = pty.openpty()
coloured = None if emulated() else subprocess.Popen(
    [*ruraze, "monitor", "--count", "4", "--router", address], stdout=terminal, stderr=subprocess.DEVNULL,
    stdin=subprocess.DEVNULL)
os.close(terminal)
peers = []
try:
    router.wait_count(r"monitor attached", 4 if coloured is None else 5)
    for watcher in (monitor, filtered, abilities, pings):
        watcher.wait_line(r"monitoring")
    meeting = Peer(address, ["Business_MeetingApp", "MeetingApp"], lambda r: ("Success", {"Done": True}))
    projector = Peer(address, ["ProjectorApp"])
    peers = [meeting, projector]
    router.wait_line(r"registered ProjectorApp")
    router.wait_line(r"registered MeetingApp")
    # 1 and 2: a request and its answer; 3: a broadcast; 4: a dropped one; 5: a capability call.
    out = subprocess.run([*ruraze, "send", "--router", address, "--as", "Platform", "--to", "MeetingApp", "event",
                          "Ping"], capture_output=True, text=True, timeout=20)
    check(out.returncode == 0, out.stderr)
    projector.send({"MsgType": "Request", "ReqType": "Event", "Sender": "ProjectorApp", "Receiver": "All",
                    "Sequence": "SEQ3", "Parameter": {"Action": "Hello"}})
    projector.send({"MsgType": "Request", "ReqType": "Event", "Sender": "ProjectorApp", "Receiver": "Nobody",
                    "Sequence": "SEQ4", "Parameter": {"Action": "Lost"}})
    projector.send({"MsgType": "Request", "ReqType": "Ability", "Sender": "ProjectorApp", "Receiver": "MeetingApp",
                    "Sequence": "SEQ5", "Parameter": {"Actions": {"MeetingApp": {"State": "StartShare"}}}})
    check(monitor.proc.wait(20) == 0, "the monitor stops after --count messages")
    check(filtered.proc.wait(20) == 0, "the filtered monitor stops after its message")
    check(abilities.proc.wait(20) == 0 and pings.proc.wait(20) == 0, "the kind and word monitors stop")
    for watcher in (monitor, filtered, abilities, pings):
        watcher.reader.join(5)
    records = [json.loads(line) for line in monitor.lines if line.startswith("{")]
    messages = [r for r in records if r["Event"] == "Message"]
    words = [(m["Package"]["MsgType"], m["Package"].get("Parameter", {}).get("Action", "")) for m in messages]
    check(words == [("Request", "Ping"), ("Response", ""), ("Request", "Hello"), ("Request", "Lost"),
                    ("Request", "")], "order: %s" % words)
    check(messages[0]["Package"]["Sender"] == "Business_Platform"
          and messages[0]["To"] == ["Business_MeetingApp"], str(messages[0]))
    check(messages[1]["Package"]["Result"] == "Success" and messages[1]["Package"]["Parameter"] == {"Done": True},
          str(messages[1]))
    check(messages[1]["Package"]["Sequence"] == messages[0]["Package"]["Sequence"], "answer keeps its Sequence")
    check("Business_MeetingApp" in messages[2]["To"] and "ProjectorApp" not in messages[2]["To"],
          "the broadcast reached the others, not its sender: %s" % messages[2]["To"])
    check(messages[3]["Delivered"] is False and "Nobody" in messages[3]["Note"], str(messages[3]))
    check(messages[4]["To"] == ["Business_MeetingApp"], str(messages[4]))
    with open(trace) as f:
        traced = [json.loads(line) for line in f if line.strip()]
    check(traced[0]["Event"] == "Header" and traced[0]["Command"] == "monitor" and traced[0]["Router"] == address
          and traced[0]["Format"] == 1, "the trace starts with its header: %s" % traced[0])
    check(traced[1:] == records, "the trace file holds the same JSON lines")
    rendered = run(ruraze + ["render", trace])
    picture = trace[:-len(".jsonl")] + ".svg"
    check(rendered.returncode == 0 and os.path.exists(picture), "render of a monitor trace: %r" % rendered)
    with open(picture) as f:
        check(f.read().count('<g class="message"') == 5, "one arrow per traced message")
    lines = [l for l in abilities.lines if "\u2192" in l]
    check(len(lines) == 1 and "Request Ability  StartShare" in lines[0], "kind and requests: %s" % abilities.lines)
    check(any(l.strip() == 'Parameter {"Actions":{"MeetingApp":{"State":"StartShare"}}}' for l in abilities.lines),
          "-v shows the parameter: %s" % abilities.lines)
    lines = [l for l in pings.lines if "\u2192" in l]
    check(len(lines) == 2 and "Request Event  Ping" in lines[0] and "Response Event" in lines[1],
          "a word and its answer: %s" % pings.lines)
    if coloured is not None:
        check(coloured.wait(20) == 0, "the monitor on a terminal stops after --count messages")
        shown = read_terminal(controller)
        dropped = [l for l in shown.decode(errors="replace").splitlines() if "Lost" in l]
        check(len(dropped) == 1 and dropped[0].startswith("\x1b[33m") and "dropped" in dropped[0],
              "a dropped record is yellow on a terminal: %r" % shown)
    check(not any("\x1b" in l for w in (monitor, filtered, abilities, pings) for l in w.lines),
          "no colour into a pipe")
    lines = [l for l in filtered.lines if "\u2192" in l]
    check(len(lines) == 1 and "ProjectorApp \u2192 All" in lines[0] and "Hello" in lines[0],
          "filtered: %s" % filtered.lines)
finally:
    for p in peers:
        p.close()
    for watcher in (monitor, filtered, abilities, pings):
        watcher.stop()
    if coloured is not None and coloured.poll() is None:
        coloured.kill()
        coloured.wait()
    os.close(controller)
    router.stop()
print("monitor json: 3 passed, 0 failed")
