"""`ruraze demo` plays the meeting room's day with the real plug-in: it exits
0, its trace holds the expected flow in order, and its sequence diagram is
XML with one lane per application that took part."""

import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from devkit_support import check, tool

ruraze, plugin = tool(sys.argv[1]), sys.argv[2]
out_dir = os.path.join(tempfile.mkdtemp(prefix="ruraze-demo-"), "demo")
run = subprocess.run([*ruraze, "demo", "--out", out_dir, "--library", plugin], capture_output=True, text=True,
                     timeout=90)
print(run.stdout)
check(run.returncode == 0, "demo exit %d\n%s" % (run.returncode, run.stderr))
check("demo passed" in run.stdout and "MISSING" not in run.stdout, "summary")

with open(os.path.join(out_dir, "trace.jsonl")) as f:
    records = [json.loads(line) for line in f if line.strip()]
messages = [r["Package"] for r in records if r["Event"] == "Message"]


def word(p):
    par = p.get("Parameter") or {}
    if isinstance(par, dict) and isinstance(par.get("Actions"), dict) and par["Actions"]:
        first = par["Actions"][sorted(par["Actions"])[0]]
        return first.get("State") or first.get("Action", "")
    return par.get("Action", "") if isinstance(par, dict) else ""


flow = [(p["Sender"], p["Receiver"], p["MsgType"], p.get("ReqType"), word(p)) for p in messages]
expected = [
    ("Business_Platform", "Business_RUrazeApp", "Request", "Event", "InitQuery"),
    ("Business_RUrazeApp", "Business_Platform", "Request", "Query", ""),
    ("Business_Platform", "Business_RUrazeApp", "Response", "Query", ""),
    ("Business_Platform", "Business_RUrazeApp", "Request", "Event", "AppInitialize"),
    ("Business_RUrazeApp", "RUrazeApp", "Request", "Ability", "Show"),
    ("Business_RUrazeApp", "All", "Request", "Ability", "PinShow"),
    ("Business_Platform", "Business_RUrazeApp", "Request", "Event", "Activate"),
    ("Business_RUrazeApp", "Business_Platform", "Request", "Event", "StateChanged"),
    ("Business_RUrazeApp", "RUrazeApp", "Request", "Ability", "MeetingStateChanged"),
    ("Business_RUrazeApp", "MeetingApp", "Request", "Ability", "StartShare"),
    ("Business_RUrazeApp", "ProjectorApp", "Request", "Ability", "StartShare_Projector"),
    ("Business_RUrazeApp", "Business_MeetingApp", "Request", "Event", "BoardCameraBtnClick"),
    ("Business_RUrazeApp", "RUrazeApp", "Request", "Ability", "AvDeiceStateNotify"),
    ("Business_RUrazeApp", "RUrazeApp", "Request", "Ability", "GetVersion"),
    ("RUrazeApp", "Business_RUrazeApp", "Response", "Ability", ""),
    ("Business_RUrazeApp", "RUrazeApp", "Request", "Ability", "Reset"),
    ("Business_RUrazeApp", "Business_ProjectorApp", "Request", "Event", "ExitRuraze"),
    ("Business_RUrazeApp", "MeetingApp", "Request", "Ability", "ExitRuraze"),
]
position = 0
for item in expected:
    while position < len(flow) and flow[position] != item:
        position += 1
    check(position < len(flow), "trace lacks %s (in this order)" % (item,))
    position += 1
version = [p for p in messages if p["MsgType"] == "Response" and p["Receiver"] == "Business_Platform"
           and p.get("ReqType") == "Query"]
check(version and version[-1]["Parameter"] == {"RUrazeVersion": "3.2.1-dev"}, "version answer %s" % version)
steps = [r["Title"] for r in records if r["Event"] == "Step"]
check(len(steps) == 14, "14 steps in the trace, got %d" % len(steps))

tree = ET.parse(os.path.join(out_dir, "sequence.svg"))
ns = {"svg": "http://www.w3.org/2000/svg"}
lanes = [g.get("data-name") for g in tree.getroot().iterfind("svg:g[@class='lane']", ns)]
took_part = set()
for r in records:
    if r["Event"] == "Message":
        took_part.add(r["From"])
        took_part.update(r["To"])
check(len(lanes) == len(set(lanes)), "each lane once: %s" % lanes)
check(set(lanes) == took_part, "lanes %s vs applications %s" % (sorted(lanes), sorted(took_part)))
arrows = tree.getroot().findall("svg:g[@class='message']", ns)
check(len(arrows) == len(messages), "one arrow per message: %d vs %d" % (len(arrows), len(messages)))
print("demo flow: 1 passed, 0 failed")
