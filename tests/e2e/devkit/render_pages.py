"""`ruraze render` of a long trace: pages that common viewers open (each well
under the 32,767 px that rsvg-convert takes), NAME-1.svg, NAME-2.svg...;
`--steps A-B` and `--app NAME` draw a part; each arrow shows the
milliseconds since its step began; a missed message shows what differed in
full; a trace with nothing to draw is refused; `-` reads standard input."""

import datetime
import glob
import json
import os
import re
import sys
import tempfile
import xml.etree.ElementTree as ET

from devkit_support import Tally, run, tool

ruraze = tool(sys.argv[1])
t = Tally("render pages")
scratch = tempfile.mkdtemp(prefix="ruraze-pages-")
SVG = "{http://www.w3.org/2000/svg}"
VIEWER_LIMIT = 32767
start = datetime.datetime(2026, 12, 23, 8, 0, 0)


def at(ms):
    return (start + datetime.timedelta(milliseconds=ms)).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


trace = [dict(Event="Header", Format=1, Tool="ruraze test", Command="demo", ScenarioName="Many days",
              PluginName="Business_RUrazeApp", Time=at(0))]
apps = ["Business_Platform", "Business_RUrazeApp", "RUrazeApp", "Business_MeetingApp"]
for i, name in enumerate(apps):
    trace.append(dict(Event="Register", Name=name, Address="127.0.0.1:%d" % (4000 + i), Time=at(0)))
steps = 200
clock = 0
offsets = {}  # sequence number -> milliseconds since its step began
for step in range(1, steps + 1):
    clock += 1000
    began = clock
    trace.append(dict(Event="Step", Index=step, Title="Step %d" % step, Time=at(began)))
    for n, (sender, receiver) in enumerate([("Business_Platform", "Business_RUrazeApp"),
                                            ("Business_RUrazeApp", "RUrazeApp"),
                                            ("RUrazeApp", "Business_RUrazeApp"),
                                            ("Business_RUrazeApp", "Business_MeetingApp")]):
        clock += 7 * (n + 1)
        seq = "SEQ%d" % (100000 + 10 * step + n)
        offsets[seq] = clock - began
        trace.append(dict(Event="Message", From=sender, To=[receiver], Delivered=True, Time=at(clock),
                          Package=dict(MsgType="Request", ReqType="Event", Sender=sender, Receiver=receiver,
                                       Sequence=seq, Parameter=dict(Action="Act%d" % n, State=1))))
    missing = []
    if step == 7:
        missing = [{"Text": "Business_RUrazeApp -> Business_MeetingApp Request Event Act3 Parameter/State=2",
                    "Expectation": {"from": "Business_RUrazeApp", "to": "Business_MeetingApp", "reqType": "Event",
                                    "word": "Act3", "parameter": {"State": 2}},
                    "Nearest": {"Package": {"Sender": "Business_RUrazeApp", "Receiver": "Business_MeetingApp"},
                                "Differs": [{"Field": "Parameter/State", "Wanted": "2", "Seen": "1"},
                                            {"Field": "Parameter/Comment",
                                             "Wanted": "a wanted value that is long enough to be cut at any arrow",
                                             "Seen": "(none)"}]}}]
    trace.append(dict(Event="StepResult", Index=step, Title="Step %d" % step, Time=at(clock),
                      Verdict="failed" if missing else "passed", TookMs=clock - began, Missing=missing))
trace.append(dict(Event="End", Outcome="failed", Time=at(clock)))
messages = [r for r in trace if r["Event"] == "Message"]
trace_path = os.path.join(scratch, "days.jsonl")
with open(trace_path, "w") as f:
    for r in trace:
        f.write(json.dumps(r) + "\n")


def message_groups(root):
    return [g for g in root.iter(SVG + "g") if g.get("class") == "message"]


def pages_of(pattern):
    return sorted(glob.glob(pattern), key=lambda p: int(re.search(r"-(\d+)\.svg$", p).group(1)))


# Pages: each within the viewers' limit, every message once, in order, each
# page with its lanes.
out = run(ruraze + ["render", trace_path, "-o", os.path.join(scratch, "day.svg")])
pages = pages_of(os.path.join(scratch, "day-*.svg"))
t.check(out.returncode == 0 and len(pages) >= 2 and not os.path.exists(os.path.join(scratch, "day.svg")),
        "a long trace becomes pages day-1.svg...: %r, %s" % (out, pages))
t.check("%d messages, %d pages" % (len(messages), len(pages)) in out.stdout, "the pages are counted: %r" % out)
drawn = []
for number, page in enumerate(pages, 1):
    root = ET.parse(page).getroot()
    height = float(root.get("height"))
    t.check(height < VIEWER_LIMIT / 2, "%s is %d px tall" % (os.path.basename(page), height))
    lanes = [g.get("data-name") for g in root.iter(SVG + "g") if g.get("class") == "lane"]
    t.check(lanes == apps, "%s draws every lane: %s" % (os.path.basename(page), lanes))
    subtitle = [e for e in root.iter(SVG + "text") if e.get("class") == "subtitle"][0]
    t.check("page %d of %d" % (number, len(pages)) in "".join(subtitle.itertext()), "page %d says so" % number)
    for g in message_groups(root):
        drawn.append(g.find(SVG + "text").find(SVG + "tspan").text)
        ms = [s for s in g.iter(SVG + "tspan") if s.get("class") == "ms"]
        if not t.check(ms and ms[0].text == "+%d ms" % offsets[drawn[-1]],
                       "%s shows the time since its step began" % drawn[-1]):
            break
t.check(drawn == [m["Package"]["Sequence"] for m in messages], "every message once, in order: %d" % len(drawn))

# The missed message says what differed, whole, beside its arrow.
missed = [g for page in pages for g in ET.parse(page).getroot().iter(SVG + "g") if g.get("class") == "missing"]
shown = ["".join(e.itertext()) for g in missed for e in g.iter(SVG + "text")]
t.check(len(missed) == 1 and "Parameter/State: wanted 2, saw 1" in shown
        and "Parameter/Comment: wanted a wanted value that is long enough to be cut at any arrow, saw (none)" in shown,
        "the reason of a missed message in full: %s" % shown)

# A folder as --out: the pages go into it under the trace's name.
folder = os.path.join(scratch, "pictures")
os.mkdir(folder)
out = run(ruraze + ["render", trace_path, "-o", folder])
t.check(out.returncode == 0 and len(pages_of(os.path.join(folder, "days-*.svg"))) == len(pages),
        "pages into a folder: %r" % out)

# Standard output takes one picture: several pages are refused, nothing is written.
out = run(ruraze + ["render", trace_path, "-o", "-"])
t.check(out.returncode == 2 and out.stdout == "" and "pages" in out.stderr and "--steps" in out.stderr,
        "several pages on standard output are refused: %r" % out.stderr)

# Parts: steps A-B, one application.
part = os.path.join(scratch, "part.svg")
out = run(ruraze + ["render", trace_path, "--steps", "3-4", "-o", part])
root = ET.parse(part).getroot() if os.path.exists(part) else ET.Element("svg")
headings = [g.get("data-step") for g in root.iter(SVG + "g") if g.get("class") == "heading"]
t.check(out.returncode == 0 and headings == ["3", "4"] and len(message_groups(root)) == 8,
        "--steps 3-4 draws those steps: %r %s" % (out, headings))
out = run(ruraze + ["render", trace_path, "--app", "Business_MeetingApp", "--steps", "5", "-o", part])
root = ET.parse(part).getroot() if os.path.exists(part) else ET.Element("svg")
froms = [g.get("data-from") for g in message_groups(root)]
lanes = [g.get("data-name") for g in root.iter(SVG + "g") if g.get("class") == "lane"]
t.check(out.returncode == 0 and froms == ["Business_RUrazeApp"] and lanes == ["Business_RUrazeApp", "Business_MeetingApp"],
        "--app draws that application's messages: %r %s %s" % (out, froms, lanes))
for bad, named in [(["--steps", "4-3"], "--steps takes"), (["--steps", "x"], "--steps takes"),
                   (["--steps", "900"], "steps 1 to %d" % steps),
                   (["--app", "Business_MeetingAp"], "did you mean 'Business_MeetingApp'?")]:
    out = run(ruraze + ["render", trace_path, *bad, "-o", part])
    t.check(out.returncode == 2 and named in out.stderr, "%s is refused: %r" % (bad, out))

# Nothing to draw: refused, no picture.
empty = os.path.join(scratch, "header.jsonl")
with open(empty, "w") as f:
    f.write(json.dumps(trace[0]) + "\n" + json.dumps(trace[1]) + "\n")
out = run(ruraze + ["render", empty])
t.check(out.returncode == 2 and "nothing to draw" in out.stderr and not os.path.exists(os.path.join(scratch, "header.svg")),
        "a trace without messages or steps is refused: %r" % out)

# Days written one after the other (cat day*.jsonl): no complaint about the
# later headers, steps numbered on across the days with a line where each
# day begins, and --steps takes those numbers.
days = 3
with open(os.path.join(scratch, "week.jsonl"), "w") as f:
    for day in range(days):
        for r in trace[:1 + len(apps) + 5 * 6]:  # the header, the lanes, 5 steps
            f.write(json.dumps(r) + "\n")
week = os.path.join(scratch, "week.jsonl")
out = run(ruraze + ["render", week, "-o", os.path.join(scratch, "week.svg")])
root = ET.parse(os.path.join(scratch, "week.svg")).getroot() if out.returncode == 0 else ET.Element("svg")
numbers = [g.get("data-step") for g in root.iter(SVG + "g") if g.get("class") == "heading"]
boundaries = [g for g in root.iter(SVG + "g") if g.get("class") == "day"]
t.check(out.returncode == 0 and out.stderr == "", "later headers are days, not faults: %r" % out)
t.check(numbers == [str(n) for n in range(1, 5 * days + 1)] and len(boundaries) == days - 1,
        "steps numbered across the days, a line at each day: %s, %d lines" % (numbers, len(boundaries)))
out = run(ruraze + ["render", week, "--steps", "9-11", "-o", part])
root = ET.parse(part).getroot() if out.returncode == 0 else ET.Element("svg")
texts = ["".join(e.itertext()) for g in root.iter(SVG + "g") if g.get("class") == "heading" for e in g.iter(SVG + "text")]
t.check(out.returncode == 0 and "10. Step 5 (day 2, step 5)" in texts and "11. Step 1 (day 3, step 1)" in texts,
        "--steps counts across the days: %r %s" % (out, texts))

# A part with nothing in it, or a trace with nothing drawable, is refused:
# no picture is written.
for name, lines, extra in [("nothing-in-step", trace[:1 + len(apps)] + [trace[1 + len(apps)]] +
                            [dict(Event="Step", Index=2, Title="Only the meeting", Time=at(1))] +
                            [dict(Event="Message", From="Business_MeetingApp", To=["Business_RUrazeApp"],
                                  Delivered=True, Time=at(2),
                                  Package=dict(MsgType="Request", ReqType="Event", Sequence="SEQ9"))],
                            ["--steps", "1", "--app", "Business_MeetingApp"]),
                           ("garbage", ["not json", dict(Event="Message")], [])]:
    path = os.path.join(scratch, name + ".jsonl")
    with open(path, "w") as f:
        for r in lines:
            f.write((r if isinstance(r, str) else json.dumps(r)) + "\n")
    picture = os.path.join(scratch, name + ".svg")
    out = run(ruraze + ["render", path, *extra, "-o", picture])
    t.check(out.returncode == 2 and "nothing to draw" in out.stderr and not os.path.exists(picture),
            "%s: an empty picture is refused: %r" % (name, out))

# Standard input: the trace from `-`, the picture to standard output.
short = "".join(json.dumps(r) + "\n" for r in trace[:17])
out = run(ruraze + ["render", "-"], stdin=short)
t.check(out.returncode == 0 and out.stdout.startswith("<?xml") and out.stdout.count('<g class="message"') == 8,
        "render - reads standard input: %r" % out.stderr)
t.finish()
