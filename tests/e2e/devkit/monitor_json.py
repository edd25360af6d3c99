"""`ruraze monitor --json` sees every message of a short flow, in order, with
the full packages; `--trace` writes the same lines; `--app` filters."""

import json
import os
import subprocess
import sys
import tempfile

from devkit_support import Peer, Process, check, start_router, tool

ruraze = tool(sys.argv[1])
router, address = start_router(ruraze)
trace = os.path.join(tempfile.mkdtemp(prefix="ruraze-monitor-"), "trace.jsonl")
monitor = Process([*ruraze, "monitor", "--json", "--count", "5", "--trace", trace, "--router", address])
filtered = Process([*ruraze, "monitor", "--app", "ProjectorApp", "--count", "1", "--router", address])
peers = []
try:
    router.wait_count(r"monitor attached", 2)
    monitor.wait_line(r"monitoring")
    filtered.wait_line(r"monitoring")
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
    monitor.reader.join(5)
    filtered.reader.join(5)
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
    check(traced == records, "the trace file holds the same JSON lines")
    lines = [l for l in filtered.lines if "\u2192" in l]
    check(len(lines) == 1 and "ProjectorApp \u2192 All" in lines[0] and "Hello" in lines[0],
          "filtered: %s" % filtered.lines)
finally:
    for p in peers:
        p.close()
    monitor.stop()
    filtered.stop()
    router.stop()
print("monitor json: 1 passed, 0 failed")
