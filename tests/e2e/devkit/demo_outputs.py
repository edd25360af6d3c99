"""What `ruraze demo` leaves behind is useful on its own, however the run
ends. The inputs are checked before anything starts; a failed step is in the
trace (with the nearest message and what differs), on the console and red in
the picture; Ctrl-C (or a line "stop") stops cleanly with exit 130 and still
writes the trace and a picture marked "interrupted at step N"; the output
folder is replaced whole, never mixed with an older run's files. Every time
of the folder is UTC with its "Z", whatever the machine's zone; the plug-in
finds its configuration; the source scenario is the one that plays; a seed
numbers the peers' packages the same way in every run."""

import datetime
import json
import os
import re
import signal
import sys
import tempfile
import xml.etree.ElementTree as ET

from devkit_support import Process, Tally, emulated, run, tool

ruraze, plugin, source_dir = tool(sys.argv[1]), sys.argv[2], sys.argv[3]
shipped = os.path.join(source_dir, "devkit", "demo", "meeting-room.json")
t = Tally("demo outputs")
scratch = tempfile.mkdtemp(prefix="ruraze-outputs-")
out_dir = os.path.join(scratch, "runs", "demo")
ns = {"svg": "http://www.w3.org/2000/svg"}


def records(folder):
    try:
        with open(os.path.join(folder, "trace.jsonl")) as f:
            return [json.loads(line) for line in f if line.strip()]
    except (OSError, ValueError) as error:
        t.check(False, "trace of %s: %s" % (folder, error))
        return []


def scenario_variant(name, change):
    with open(shipped) as f:
        scenario = json.load(f)
    change(scenario)
    path = os.path.join(scratch, name)
    with open(path, "w") as f:
        json.dump(scenario, f, indent=1)
    return path


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError as error:
        t.check(False, "reading %s: %s" % (path, error))
        return ""


def svg_root(path):
    try:
        return ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        t.check(False, "the picture %s: %s" % (path, error))
        return ET.Element("svg")


def siblings():
    return sorted(os.listdir(os.path.dirname(out_dir)))


def utc(text):
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)


# 1. Inputs first: a missing library stops the demo before a router or a
# peer starts, and no output folder is made.
out = run(ruraze + ["demo", "--library", os.path.join(scratch, "none.so"), "--out", out_dir])
t.check(out.returncode == 2 and "no plug-in library at" in out.stderr, "missing library: %r" % out)
t.check("router" not in out.stdout and "starting" not in out.stdout, "nothing started: %r" % out)
t.check(not os.path.exists(os.path.dirname(out_dir)), "no output folder for a demo that did not start")

# 2. A passing run in a zone far from UTC.
begun = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(seconds=2)
out = run(ruraze + ["demo", "--library", plugin, "--out", out_dir], env={"TZ": "UTC-8"}, timeout=120)
ended = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=2)
t.check(out.returncode == 0 and "demo passed" in out.stdout, "passing run: %r" % out)
t.check("  scenario " + shipped in out.stdout, "the source scenario plays, not the copy beside the binary: %r"
        % out.stdout[:400])
first = records(out_dir)
header = first[0] if first else {}
t.check(header.get("Event") == "Header" and header.get("Format") == 1 and header.get("Tool", "").startswith("ruraze ")
        and header.get("Scenario", "").replace("\\", "/").endswith("devkit/demo/meeting-room.json")
        and header.get("Plugin") == plugin and header.get("PluginName") == "Business_RUrazeApp"
        and "Seed" not in header, "header: %s" % header)
results = [r for r in first if r["Event"] == "StepResult"]
t.check(len(results) == 14 and all(r["Verdict"] == "passed" and r["Missing"] == [] for r in results),
        "a passed result for each step: %s" % [r.get("Verdict") for r in results])
t.check(bool(first) and first[-1].get("Event") == "End" and first[-1].get("Outcome") == "passed",
        "the end: %s" % first[-1:])

times = [utc(r["Time"]) for r in first if "Time" in r]
t.check(times and all(begun <= when <= ended for when in times), "trace times in UTC")
for name in ("plugin.log", "router.log"):
    lines = [line for line in read(os.path.join(out_dir, name)).splitlines() if line.strip()]
    stamps = [re.match(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) ", line) for line in lines]
    t.check(lines and all(stamps), "%s: every line starts with a UTC time: %s" % (name, lines[:2]))
    t.check(all(begun <= utc(m.group(1)) <= ended for m in stamps if m), "%s: the times are UTC" % name)
    # The Windows build keeps every program in one folder, which the
    # plug-in's own tests need without a conf folder: there is none there.
    if name == "plugin.log" and not emulated():
        t.check(not any("conf directority not exists." in line for line in lines),
                "the plug-in finds its conf folder beside the tool")
console = [line for line in out.stdout.splitlines() if "\u2192" in line]
clock = re.compile(r"^\s+(\d\d):(\d\d):(\d\d)\.\d{3}Z  ")
t.check(console and all(clock.match(line) for line in console), "console lines carry UTC clocks: %s" % console[:2])
t.check(all(int(clock.match(l).group(1)) in (begun.hour, ended.hour) for l in console if clock.match(l)),
        "the console's clock is UTC too")

# A trace drawn again is the demo's own picture.
redrawn = os.path.join(scratch, "redrawn.svg")
out = run(ruraze + ["render", os.path.join(out_dir, "trace.jsonl"), "-o", redrawn])
t.check(out.returncode == 0 and os.path.exists(redrawn) and read(redrawn) == read(os.path.join(out_dir, "sequence.svg")),
        "render of the demo's trace is its picture: %r" % out)

# 3. The same seed numbers the peers' packages alike.
seeded = []
for name in ("first", "second"):
    folder = os.path.join(scratch, name)
    out = run(ruraze + ["demo", "--library", plugin, "--out", folder, "--seed", "11", "--quiet"], timeout=120)
    t.check(out.returncode == 0, "seeded run: %r" % out)
    seeded.append(records(folder))
t.check(bool(seeded[0]) and seeded[0][0].get("Seed") == 11, "the header names the seed")


def peer_numbers(rs):
    return [(r["Package"]["Sender"], r["Package"]["Sequence"], r["Package"]["SessionId"]) for r in rs
            if r["Event"] == "Message" and r["Package"]["MsgType"] == "Request"
            and r["From"] != "Business_RUrazeApp"]


numbers = peer_numbers(seeded[0])
t.check(bool(numbers) and numbers == peer_numbers(seeded[1]), "seeded numbers agree: %s" % numbers[:3])
t.check(numbers != peer_numbers(first), "without the seed the numbers are the framework's own")

# 4. A failing run replaces the folder whole and explains the failure.
with open(os.path.join(out_dir, "stale.txt"), "w") as f:
    f.write("from an older run")


def camera_wants_two(scenario):
    scenario["stepTimeoutMs"] = 1500
    for step in scenario["steps"]:
        if step["title"].startswith("Camera"):
            step["expect"][0]["has"]["Parameter/State"] = "2"


out = run(ruraze + ["demo", "--library", plugin, "--out", out_dir, "--quiet",
                    "--scenario", scenario_variant("camera.json", camera_wants_two)], timeout=120)
t.check(out.returncode == 1 and "demo FAILED" in out.stdout, "failing run: %r" % out)
t.check("nearest: " in out.stdout and 'differs: Parameter/State wanted "2", saw "1"' in out.stdout,
        "the console names the nearest message: %r" % out.stdout[-1500:])
t.check(not os.path.exists(os.path.join(out_dir, "stale.txt")), "the older run's files are gone")
t.check(siblings() == ["demo"], "no partial folder is left: %s" % siblings())
failed = [r for r in records(out_dir) if r["Event"] == "StepResult" and r["Verdict"] == "failed"]
t.check(len(failed) == 1 and failed[0]["Index"] == 8, "one failed step result: %s" % failed)
if failed:
    nearest = failed[0]["Missing"][0].get("Nearest", {})
    t.check(nearest.get("Differs") == [{"Field": "Parameter/State", "Wanted": "2", "Seen": "1"}]
            and nearest["Package"]["Parameter"]["Action"] == "BoardCameraBtnClick", "nearest: %s" % nearest)
root = svg_root(os.path.join(out_dir, "sequence.svg"))
headings = [g for g in root.iterfind("svg:g[@class='heading']", ns) if g.get("data-verdict") == "failed"]
t.check(len(headings) == 1 and headings[0].get("data-step") == "8", "the failed step's heading is marked")
missing = root.findall("svg:g[@class='missing']", ns)
t.check(len(missing) == 1 and any(e.get("stroke-dasharray") for e in missing[0]) and "#c62828" in ET.tostring(
    missing[0]).decode(), "the missing message is a dashed red arrow")

# 5. Interrupted: exit 130, and the trace and the picture say where.
def never_answered(scenario):
    scenario["stepTimeoutMs"] = 120000
    scenario["steps"][2]["expect"].append({"from": "Business_RUrazeApp", "to": "ProjectorApp", "word": "NeverSent"})


demo = Process([*ruraze, "demo", "--library", plugin, "--out", out_dir, "--quiet",
                "--scenario", scenario_variant("hang.json", never_answered)])
try:
    demo.wait_line(r"^3\. ", timeout=60)
    if emulated():
        demo.proc.stdin.write(b"stop\n")
        demo.proc.stdin.flush()
    else:
        demo.proc.send_signal(signal.SIGINT)
    code = demo.proc.wait(60)
except Exception as error:  # a demo that does not stop is a failure of this check
    t.check(False, "interrupting the demo: %s" % error)
    code = demo.stop()
demo.reader.join(10)
t.check(code == 130, "an interrupted demo exits 130, not %s:\n%s" % (code, "\n".join(demo.lines[-20:])))
t.check(any("interrupted at step 3" in line for line in demo.lines), "the console says where it stopped")
rs = records(out_dir)
t.check(bool(rs) and rs[0]["Event"] == "Header" and rs[-1]["Event"] == "End" and rs[-1]["Outcome"] == "interrupted"
        and rs[-1]["Note"].startswith("interrupted at step 3"), "the trace ends with the interruption: %s" % rs[-1:])
t.check([r["Verdict"] for r in rs if r["Event"] == "StepResult"] == ["passed", "passed", "interrupted"],
        "step results up to the interruption")
picture = read(os.path.join(out_dir, "sequence.svg"))
t.check("interrupted at step 3" in picture and "Camera" not in picture, "the picture is of this run, marked")
t.check(siblings() == ["demo"], "no partial folder is left: %s" % siblings())
t.finish()
