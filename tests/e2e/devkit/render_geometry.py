"""`ruraze render` draws any trace, and the picture stays readable at any
length: every text stands on its own box and fits it (measured with the
DejaVu Sans the picture names), no two boxes overlap, each lane box holds its
name, each label lies between the lifelines of its own arrow beside the
sender, every arrow has its sequence number and the full package as a
tooltip, a broadcast is one "All" fan with a head at each receiver, each
step heading repeats the lane names, a failed step is marked and draws what
it missed, an interrupted run says where."""

import json
import os
import re
import struct
import sys
import tempfile
import xml.etree.ElementTree as ET

from devkit_support import Tally, run, tool

ruraze = tool(sys.argv[1])
t = Tally("render geometry")
scratch = tempfile.mkdtemp(prefix="ruraze-render-")
SVG = "{http://www.w3.org/2000/svg}"
FONTS = "/usr/share/fonts/truetype/dejavu"


class Font:
    """Advance widths from a TrueType file's cmap (format 4) and hmtx."""

    def __init__(self, path):
        data = open(path, "rb").read()
        tables = {}
        for i in range(struct.unpack(">H", data[4:6])[0]):
            tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            tables[tag.decode()] = offset
        self.units = struct.unpack(">H", data[tables["head"] + 18:tables["head"] + 20])[0]
        count = struct.unpack(">H", data[tables["hhea"] + 34:tables["hhea"] + 36])[0]
        hmtx = tables["hmtx"]
        self.advance = [struct.unpack(">H", data[hmtx + 4 * i:hmtx + 4 * i + 2])[0] for i in range(count)]
        cmap = tables["cmap"]
        for i in range(struct.unpack(">H", data[cmap + 2:cmap + 4])[0]):
            platform, encoding, offset = struct.unpack(">HHI", data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
            if platform == 3 and encoding == 1:
                table = cmap + offset
        segments = struct.unpack(">H", data[table + 6:table + 8])[0] // 2
        read = lambda at: struct.unpack(">%dH" % segments, data[at:at + 2 * segments])
        self.ends = read(table + 14)
        self.starts = read(table + 16 + 2 * segments)
        self.deltas = struct.unpack(">%dh" % segments, data[table + 16 + 4 * segments:table + 16 + 6 * segments])
        self.ranges_at = table + 16 + 6 * segments
        self.ranges = read(self.ranges_at)
        self.data = data

    def glyph(self, c):
        for i, end in enumerate(self.ends):
            if self.starts[i] <= c <= end:
                if self.ranges[i] == 0:
                    return (c + self.deltas[i]) & 0xFFFF
                at = self.ranges_at + 2 * i + self.ranges[i] + 2 * (c - self.starts[i])
                g = struct.unpack(">H", self.data[at:at + 2])[0]
                return (g + self.deltas[i]) & 0xFFFF if g else 0
        return 0

    def width(self, text, size):
        return sum(self.advance[min(self.glyph(ord(c)), len(self.advance) - 1)] for c in text) * size / self.units


fonts = {}
if os.path.exists(os.path.join(FONTS, "DejaVuSans.ttf")):
    fonts = {False: Font(os.path.join(FONTS, "DejaVuSans.ttf")), True: Font(os.path.join(FONTS, "DejaVuSans-Bold.ttf"))}
else:
    print("note: no DejaVu Sans in %s; the text widths are not measured" % FONTS)


def record(event, **members):
    return dict(Event=event, Time="2026-12-23T10:00:00.000Z", **members)


LONG = "Business_AnApplicationWhoseNameGoesOnAndOnAndOn"
apps = ["Business_Platform", "Business_RUrazeApp", "RUrazeApp", LONG, "Business_MeetingApp", "MeetingApp",
        "Business_ProjectorApp", "ToolbarApp"]
trace = [record("Header", Format=1, Tool="ruraze test", Command="demo", ScenarioName="A long day",
                PluginName="Business_RUrazeApp")]
for i, name in enumerate(apps):
    address = "127.0.0.1:%d" % (5000 + (4 if name == "MeetingApp" else i))
    trace.append(record("Register", Name=name, Address=address))
lanes_of = {"MeetingApp": "Business_MeetingApp"}
sequence = [100000]


def message(sender, receivers, package, delivered=True):
    sequence[0] += 1
    package.setdefault("Sequence", "SEQ%d" % sequence[0])
    package.setdefault("Sender", sender)
    trace.append(record("Message", From=sender, To=receivers, Delivered=delivered, Package=package,
                        **({} if delivered else {"Note": "no application registered as 'Nobody'"})))
    return package["Sequence"]


def request(sender, receiver, kind, parameter, lane=None):
    return message(sender, [lane or receiver], {"MsgType": "Request", "ReqType": kind, "Receiver": receiver,
                                                 "NeedResponse": True, "Parameter": parameter})


def answer(sender, receiver, kind, seq, lane=None):
    message(sender, [lane or receiver], {"MsgType": "Response", "ReqType": kind, "Receiver": receiver,
                                         "Sequence": seq, "Result": "Success", "Parameter": {}})


for step in range(1, 13):
    trace.append(record("Step", Index=step, Title="Step %d of a long day, with a title that is long as well" % step))
    seq = request("Business_Platform", "Business_RUrazeApp", "Event", {"Action": "Action%d" % step})
    q = request("Business_RUrazeApp", "Business_Platform", "Query",
                {"CurrentApp": "", "MeetingStatus": "", "MeetingType": "", "PrimaryScreen": "", "Extra%d" % step: ""})
    answer("Business_Platform", "Business_RUrazeApp", "Query", q)
    a = request("Business_RUrazeApp", LONG, "Ability", {"Actions": {LONG: {"State": "AVeryLongCommandWord_%d" % step}}})
    answer(LONG, "Business_RUrazeApp", "Ability", a)
    message("Business_RUrazeApp", [n for n in apps if n not in ("Business_RUrazeApp", "MeetingApp")],
            {"MsgType": "Request", "ReqType": "Ability", "Receiver": "All",
             "Parameter": {"Actions": {"ProjectorApp": {"State": "PinShow"}}}})
    request("Business_RUrazeApp", "MeetingApp", "Ability", {"Actions": {"MeetingApp": {"State": "StartShare"}}},
            lane="Business_MeetingApp")
    message("Business_RUrazeApp", [], {"MsgType": "Request", "ReqType": "Event", "Receiver": "Nobody",
                                       "Parameter": {"Action": "Lost"}}, delivered=False)
    request("ToolbarApp", "ToolbarApp", "Event", {"Action": "ToItself"})
    answer("Business_RUrazeApp", "Business_Platform", "Event", seq)
    missing = []
    if step == 5:
        missing = [{"Text": "Business_RUrazeApp -> ProjectorApp * Ability StartShare_Projector",
                    "Expectation": {"from": "Business_RUrazeApp", "to": "Business_ProjectorApp", "reqType": "Ability",
                                    "word": "StartShare_Projector"},
                    "Nearest": {"Package": {"Sender": "Business_RUrazeApp", "Receiver": "MeetingApp"},
                                "Differs": [{"Field": "Receiver", "Wanted": "Business_ProjectorApp", "Seen": "MeetingApp"},
                                            {"Field": "word", "Wanted": "StartShare_Projector", "Seen": "StartShare"}]}}]
    trace.append(record("StepResult", Index=step, Title="Step %d" % step, Verdict="failed" if missing else "passed",
                        TookMs=3, Missing=missing))
trace.append(record("End", Outcome="interrupted", Note="interrupted at step 12 (signal 2)"))
trace_path = os.path.join(scratch, "long.jsonl")
with open(trace_path, "w") as f:
    for r in trace:
        f.write(json.dumps(r) + "\n")

out = run(ruraze + ["render", trace_path])
picture = os.path.join(scratch, "long.svg")
t.check(out.returncode == 0 and os.path.exists(picture), "render with the default name: %r" % out)
root = ET.parse(picture).getroot() if os.path.exists(picture) else ET.Element("svg")
messages = [r for r in trace if r["Event"] == "Message"]


def num(element, name):
    return float(element.get(name))


def text_width(text_element):
    bold = text_element.get("font-weight") == "bold"
    size = float(text_element.get("font-size", "11"))
    font = fonts[bold]
    width = font.width(text_element.text or "", size)
    for span in text_element:
        width += float(span.get("dx", "0")) + font.width(span.text or "", size)
    return width


# Boxes and their texts, in document order.
boxes = []
elements = list(root.iter())
for i, element in enumerate(elements):
    if element.tag == SVG + "rect" and element.get("class") == "box":
        text = elements[i + 1]
        t.check(text.tag == SVG + "text" and text.get("class") == "boxed", "each box carries its text")
        boxes.append((element, text))
t.check(len(boxes) > len(messages), "a box for every label, heading and lane chip: %d" % len(boxes))
for rect, text in boxes:
    left, top = num(rect, "x"), num(rect, "y")
    right, bottom = left + num(rect, "width"), top + num(rect, "height")
    size = float(text.get("font-size", "11"))
    baseline = num(text, "y")
    if not t.check(top <= baseline - 0.75 * size and baseline <= bottom, "the text stands on its box: %s" % text.text):
        break
    if fonts and not t.check(left <= num(text, "x") and num(text, "x") + text_width(text) <= right + 0.01,
                             "'%s' fits its box (%.1f wide, box %.1f)" % (text.text, text_width(text), right - left)):
        break
lane_boxes = [g.find(SVG + "rect") for g in root.iter(SVG + "g") if g.get("class") == "lane"]
rects = [(num(r, "x"), num(r, "y"), num(r, "x") + num(r, "width"), num(r, "y") + num(r, "height"))
         for r in [b for b, _ in boxes] + lane_boxes]
rects.sort()
overlaps = []
for i, a in enumerate(rects):
    for b in rects[i + 1:]:
        if b[0] >= a[2]:
            break
        if a[0] < b[2] - 0.01 and b[0] < a[2] - 0.01 and a[1] < b[3] - 0.01 and b[1] < a[3] - 0.01:
            overlaps.append((a, b))
t.check(not overlaps, "no two boxes overlap: %s" % overlaps[:3])

# Lanes: each box holds its name.
lanes = {}
for g in root.iter(SVG + "g"):
    if g.get("class") != "lane":
        continue
    line, rect, name = g.find(SVG + "line"), g.find(SVG + "rect"), g.find(SVG + "text")
    lanes[g.get("data-name")] = num(line, "x1")
    if fonts:
        t.check(num(rect, "x") <= num(name, "x") and num(name, "x") + text_width(name) <= num(rect, "x") + num(rect, "width"),
                "the lane box holds '%s'" % name.text)
t.check(set(lanes) == set(apps) - {"MeetingApp"}, "one lane per connection: %s" % sorted(lanes))

# Messages: one group each, in order, with tooltip and sequence number.
groups = [g for g in root.iter(SVG + "g") if g.get("class") == "message"]
t.check(len(groups) == len(messages), "one group per message: %d vs %d" % (len(groups), len(messages)))
for g, m in zip(groups, messages):
    package = m["Package"]
    title = g.find(SVG + "title")
    label = g.find(SVG + "text")
    if not t.check(title is not None and json.loads(title.text.split("\n", 1)[1]) == package,
                   "the tooltip holds the package of %s" % package["Sequence"]):
        break
    span = label.find(SVG + "tspan")
    t.check(span is not None and span.text == package["Sequence"], "the arrow carries %s" % package["Sequence"])
    box = g.find(SVG + "rect")
    left, right = num(box, "x"), num(box, "x") + num(box, "width")
    if g.get("data-kind") == "broadcast":
        heads = [line for line in g.iter(SVG + "line") if line.get("marker-end")]
        t.check(label.text.startswith("All (%d): " % len(m["To"])) and len(heads) == len(m["To"]) and
                sorted(num(h, "x1") for h in heads) == sorted(lanes[n] for n in m["To"]),
                "one fan with a head on each of the %d receivers" % len(m["To"]))
    elif m["To"] and m["To"][0] != m["From"]:
        a, b = lanes[m["From"]], lanes[m["To"][0]]
        beside = left >= min(a, b) and right <= max(a, b) and (left - a < 20 if b > a else a - right < 20)
        t.check(beside, "the label of %s lies between its lifelines beside the sender" % package["Sequence"])

# Headings repeat the lanes; the failed step and the interruption are marked.
headings = [g for g in root.iter(SVG + "g") if g.get("class") == "heading"]
t.check(len(headings) == 12, "a heading per step")
for g in headings:
    chips = [e.text for e in g.iter(SVG + "text") if e.text in lanes]
    if not t.check(sorted(chips) == sorted(lanes), "heading %s names every lane" % g.get("data-step")):
        break
t.check([g.get("data-step") for g in headings if g.get("data-verdict") == "failed"] == ["5"], "step 5 is marked failed")
missing = [g for g in root.iter(SVG + "g") if g.get("class") == "missing"]
t.check(len(missing) == 1 and any(e.get("stroke-dasharray") for e in missing[0].iter()),
        "the missed message is a dashed arrow")
if missing:
    label = missing[0].find(SVG + "text").text
    tooltip = missing[0].find(SVG + "title").text
    # A long label is cut, and the tooltip keeps it whole.
    t.check(label.startswith("missing: Ability StartShare_Projector (nearest differs in Receiver"), label)
    t.check("Receiver: wanted Business_ProjectorApp, saw MeetingApp" in tooltip and
            "word: wanted StartShare_Projector, saw StartShare" in tooltip, tooltip)
status = [e for e in root.iter(SVG + "tspan") if e.get("class") == "status"]
t.check(status and status[0].text == "interrupted at step 12 (signal 2)", "the interruption is named")

# A trace with lines that are no records: they are named, the rest is drawn.
with open(trace_path, "a") as f:
    f.write('{"Event":"Message","Pack\n')
out = run(ruraze + ["render", trace_path, "-o", os.path.join(scratch, "again.svg")])
t.check(out.returncode == 0 and "skipped %s:%d: not a JSON object" % (trace_path, len(trace) + 1) in out.stderr,
        "a cut line is named: %r" % out)
out = run(ruraze + ["render", trace_path, "-o", os.path.join(scratch, "none", "x.svg")])
t.check(out.returncode == 2 and "does not exist" in out.stderr, "an output folder that is not there: %r" % out)
out = run(ruraze + ["render", os.path.join(scratch, "none.jsonl")])
t.check(out.returncode == 2 and "cannot read the trace" in out.stderr, "a trace that is not there: %r" % out)
out = run(ruraze + ["render", trace_path, "-o", "-"])
t.check(out.returncode == 0 and out.stdout.startswith("<?xml"), "-o - writes the picture to standard output")
t.finish()
