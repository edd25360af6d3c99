"""`ruraze check` knows what `ruraze send` knows: the plug-in's action words,
its query, the registry's applications and functions. A scenario that names
an action, a word or an application that does not exist, writes a path with
'.', misspells "Action", expects nothing, or ends a list with a comma is
refused where it says so, with the nearest word, and the demo refuses it
before anything starts. `--json` gives the verdict as one JSON object."""

import json
import os
import sys
import tempfile

from devkit_support import Tally, run, tool

ruraze, plugin, source_dir = tool(sys.argv[1]), sys.argv[2], sys.argv[3]
shipped = os.path.join(source_dir, "devkit", "demo", "meeting-room.json")
t = Tally("check knowledge")
scratch = tempfile.mkdtemp(prefix="ruraze-knowledge-")
with open(shipped) as f:
    text = f.read()


def variant(name, old, new):
    t.check(old in text, "the shipped scenario holds %r" % old)
    path = os.path.join(scratch, name)
    with open(path, "w") as f:
        f.write(text.replace(old, new, 1))
    return path


def place(path, needle):
    with open(path) as f:
        body = f.read()
    at = body.find(needle)
    return "%s:%d:%d: " % (path, body.count("\n", 0, at) + 1, at - (body.rfind("\n", 0, at) + 1) + 1)


step4_expect = ('"expect": [\n        { "from": "Business_RUrazeApp", "to": "RUrazeApp", "msgType": "Response", '
                '"reqType": "Event", "result": "Success",\n          "has": { "Parameter/aaasdf": "gwdsdf" } }\n      ]')
cases = [
    # name, old, new, where the problem is, what it says
    ("action.json", '"Action": "BoardInviteBtnClick"', '"Action": "BoardInvteBtnClick"', '"BoardInvteBtnClick"',
     "the plug-in knows no action 'BoardInvteBtnClick'; did you mean 'BoardInviteBtnClick'?"),
    ("actoin.json", '"parameter": { "Action": "InitQuery" }', '"parameter": { "Actoin": "InitQuery" }', '"Actoin"',
     "has no \"Action\" in its 'parameter': is 'Actoin' meant? did you mean 'Action'?"),
    ("dots.json", '"Parameter/State": "1"', '"Parameter.State": "1"', '"Parameter.State"',
     "joins member names by '/', not '.': \"Parameter/State\""),
    ("application.json", '"Parameter/Actions/ProjectorApp/Module"', '"Parameter/Actions/ProjectorAp/Module"',
     '"Parameter/Actions/ProjectorAp/Module"',
     "'ProjectorAp' is no application of the registry (a command under \"Actions\" is named by its application); "
     "did you mean 'ProjectorApp'?"),
    ("member.json", '"Parameter/aaasdf"', '"Paramter/aaasdf"', '"Paramter/aaasdf"',
     "'Paramter' is no member of a package; did you mean 'Parameter'?"),
    ("word.json", '"word": "StateChanged"', '"word": "StateChnged"', '"StateChnged"',
     "'word' of expectation 5 of step 3 is 'StateChnged', which neither the plug-in, nor an application of "
     "the registry, nor a step of the scenario uses; did you mean 'StateChanged'?"),
    ("empty.json", step4_expect, '"expect": []', '[]',
     "'expect' of step 4 ('The whitruraze window reports it was shown') is empty"),
    ("comma.json", '"names": ["Business_Platform"]', '"names": ["Business_Platform",]', '",]' ,
     "not valid JSON: a ',' before ']' is followed by nothing: JSON allows no comma after the last item"),
]
for name, old, new, spot, reason in cases:
    path = variant(name, old, new)
    out = run(ruraze + ["check", path])
    where = place(path, spot)
    if name == "comma.json":  # at the bracket after the comma
        where = where[:where.rfind(":", 0, -2) + 1] + str(int(where[where.rfind(":", 0, -2) + 1:-2]) + 2) + ": "
    located = [line for line in out.stderr.splitlines() if line.startswith(where)]
    t.check(out.returncode == 1 and len(located) == 1 and reason in located[0],
            "%s: wanted one problem at %s: %s\n%r" % (name, where, reason, out))
    # The demo refuses the same file at once, before a router or the plug-in starts.
    out_dir = os.path.join(scratch, name + ".out")
    out = run(ruraze + ["demo", "--scenario", path, "--library", plugin, "--out", out_dir], timeout=60)
    t.check(out.returncode == 2 and reason.split(";")[0] in out.stderr and "router" not in out.stdout
            and not os.path.exists(out_dir), "demo with %s: %r" % (name, out))

# --json: one object, with the problems located.
out = run(ruraze + ["check", "--json", shipped])
try:
    verdict = json.loads(out.stdout)
except ValueError:
    verdict = {}
t.check(out.returncode == 0 and verdict.get("Valid") is True and verdict.get("Steps") == 14
        and verdict.get("Peers") == 7 and verdict.get("Expectations") == 40 and verdict.get("Problems") == []
        and verdict.get("File") == shipped, "--json of a valid scenario: %r" % out)
path = os.path.join(scratch, "action.json")
out = run(ruraze + ["check", "--json", path])
try:
    verdict = json.loads(out.stdout)
except ValueError:
    verdict = {}
problems = verdict.get("Problems", [])
line, column = [int(n) for n in place(path, '"BoardInvteBtnClick"')[len(path) + 1:-2].split(":")]
t.check(out.returncode == 1 and verdict.get("Valid") is False and len(problems) == 1
        and problems[0].get("Line") == line and problems[0].get("Column") == column
        and "BoardInviteBtnClick" in problems[0].get("Message", "") and out.stderr == "",
        "--json of a scenario with a problem: %r" % out)
out = run(ruraze + ["check", "--json", os.path.join(scratch, "none.json")])
try:
    verdict = json.loads(out.stdout)
except ValueError:
    verdict = {}
t.check(out.returncode == 2 and verdict.get("Valid") is False and "does not exist" in verdict.get("Error", ""),
        "--json of a file that cannot be read: %r" % out)
# The schema beside the scenario refuses an empty "expect" too.
try:
    import jsonschema
except ImportError:
    jsonschema = None
if jsonschema:
    with open(os.path.join(source_dir, "devkit", "demo", "scenario.schema.json")) as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    with open(os.path.join(scratch, "empty.json")) as f:
        t.check(list(validator.iter_errors(json.load(f))), "the schema refuses an empty expect")
t.finish()
