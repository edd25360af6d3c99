"""`ruraze check` and the demo check a whole scenario before anything runs:
misspelt members, values of the wrong kind, misspelt kinds and names are
each named at FILE:LINE:COLUMN with the line and a caret; a JSON syntax error
is one located message, not the file. The JSON Schema beside the shipped
scenario takes the shipped file and refuses the same mistakes."""

import json
import os
import re
import sys
import tempfile
import time

from devkit_support import Tally, run, tool

ruraze, plugin, source_dir = tool(sys.argv[1]), sys.argv[2], sys.argv[3]
shipped = os.path.join(source_dir, "devkit", "demo", "meeting-room.json")
schema_path = os.path.join(source_dir, "devkit", "demo", "scenario.schema.json")
t = Tally("scenario check")
scratch = tempfile.mkdtemp(prefix="ruraze-check-")
with open(shipped) as f:
    text = f.read()


def variant(name, old, new):
    t.check(old in text, "the shipped scenario holds %r" % old)
    path = os.path.join(scratch, name)
    with open(path, "w") as f:
        f.write(text.replace(old, new, 1))
    return path


def place(path, needle, nth=0):
    with open(path) as f:
        body = f.read()
    at = -1
    for _ in range(nth + 1):
        at = body.find(needle, at + 1)
    line = body.count("\n", 0, at) + 1
    return "%s:%d:%d: " % (path, line, at - (body.rfind("\n", 0, at) + 1) + 1)


out = run(ruraze + ["check", shipped])
t.check(out.returncode == 0 and "a valid scenario" in out.stdout and "14 steps" in out.stdout, "shipped: %r" % out)

cases = [
    ("member.json", '"expect"', '"expcet"', '"expcet"', "unknown member 'expcet' in step 1; did you mean 'expect'?"),
    ("timeout.json", '"stepTimeoutMs": 6000', '"stepTimeoutMs": "6s"', '"6s"',
     "'stepTimeoutMs' is a whole number of milliseconds"),
    ("msgtype.json", '"msgType": "Response", "reqType": "Query"', '"msgType": "Reqest", "reqType": "Query"',
     '"Reqest"', "did you mean 'Request'?"),
    ("name.json", '"to": "MeetingApp", "msgType"', '"to": "MeetinApp", "msgType"', '"MeetinApp"',
     "no peer registers 'MeetinApp'"),
    ("kind.json", '"kind": "query"', '"kind": "qeury"', '"qeury"', "did you mean 'query'?"),
]
for name, old, new, spot, reason in cases:
    path = variant(name, old, new)
    out = run(ruraze + ["check", path])
    where = place(path, spot)
    t.check(out.returncode == 1 and where + "" in out.stderr and reason in out.stderr and "^" in out.stderr,
            "%s: wanted %s%s\n%r" % (name, where, reason, out))
    # The demo refuses the same file at once, before a router or the plug-in starts.
    out_dir = os.path.join(scratch, name + ".out")
    started = time.monotonic()
    out = run(ruraze + ["demo", "--scenario", path, "--library", plugin, "--out", out_dir], timeout=60)
    t.check(out.returncode == 2 and reason in out.stderr and "router" not in out.stdout and
            not os.path.exists(out_dir), "demo with %s: %r" % (name, out))

path = variant("syntax.json", '"title": "Reset",', '"title": "Reset"')
out = run(ruraze + ["check", path])
t.check(out.returncode == 1 and re.search(re.escape(path) + r":\d+:\d+: not valid JSON", out.stderr)
        and len(out.stderr.splitlines()) <= 4, "a syntax error is one located message: %r" % out)
out = run(ruraze + ["check", os.path.join(scratch, "none.json")])
t.check(out.returncode == 2 and "cannot read" in out.stderr, "a missing file: %r" % out)

# A misspelt plug-in name is one problem, at its own line; what follows from
# it (every expectation naming the plug-in) is not repeated.
path = variant("plugin.json", '"plugin": "Business_RUrazeApp"', '"plugin": "Business_RUrazeAp"')
out = run(ruraze + ["check", path])
t.check(out.returncode == 1 and place(path, '"Business_RUrazeAp"') in out.stderr and
        "Business_RUrazeApp" in out.stderr and ": 1 problem;" in out.stderr and
        out.stderr.count(path + ":") == 2, "a misspelt plug-in name: %r" % out)

# A member given twice in one object is refused where it is given again.
path = variant("twice.json", '"title": "Reset",', '"title": "Reset", "title": "Reset again",')
out = run(ruraze + ["check", path])
t.check(out.returncode == 1 and place(path, '"title"', nth=text.count('"title"', 0, text.find('"title": "Reset"')) + 1)
        in out.stderr and "'title'" in out.stderr and "twice" in out.stderr, "a member given twice: %r" % out)

# What cannot be read says why.
out = run(ruraze + ["check", scratch])
t.check(out.returncode == 2 and "cannot read '%s'" % scratch in out.stderr and "folder" in out.stderr and
        "not valid JSON" not in out.stderr, "a folder: %r" % out)
out = run(ruraze + ["check", os.path.join(scratch, "none.json")])
t.check(out.returncode == 2 and "does not exist" in out.stderr, "a missing file says so: %r" % out)

# "-" is standard input.
out = run(ruraze + ["check", "-"], stdin=text)
t.check(out.returncode == 0 and "a valid scenario" in out.stdout and "14 steps" in out.stdout,
        "the shipped scenario on standard input: %r" % out)
with open(os.path.join(scratch, "kind.json")) as f:
    out = run(ruraze + ["check", "-"], stdin=f.read())
t.check(out.returncode == 1 and re.search(r"<stdin>:\d+:\d+: .*did you mean 'query'\?", out.stderr),
        "a bad scenario on standard input is located in <stdin>: %r" % out)

# The schema: the shipped file is valid, the mistakes above are not.
with open(schema_path) as f:
    schema = json.load(f)
t.check(schema.get("$schema") == "https://json-schema.org/draft/2020-12/schema", "a draft 2020-12 schema")
mistakes = [os.path.join(scratch, name) for name in ("member.json", "timeout.json", "msgtype.json", "kind.json")]
try:
    import jsonschema
    validator = jsonschema.Draft202012Validator(schema)
    jsonschema.Draft202012Validator.check_schema(schema)
    t.check(not list(validator.iter_errors(json.loads(text))), "the schema takes the shipped scenario")
    for path in mistakes:
        with open(path) as f:
            t.check(list(validator.iter_errors(json.load(f))), "the schema refuses %s" % path)
except ImportError:
    # Without the validator: the parts of the schema this format uses,
    # walked by hand.
    def valid(value, node):
        if "$ref" in node:
            node = schema["$defs"][node["$ref"].split("/")[-1]]
        if "enum" in node and value not in node["enum"]:
            return False
        kinds = node.get("type")
        kinds = [kinds] if isinstance(kinds, str) else kinds
        names = {"object": dict, "array": list, "string": str, "boolean": bool}
        if kinds and not any((k == "integer" and isinstance(value, int) and not isinstance(value, bool)) or
                             (k == "number" and isinstance(value, (int, float)) and not isinstance(value, bool)) or
                             (k in names and isinstance(value, names[k])) for k in kinds):
            return False
        if isinstance(value, dict):
            props = node.get("properties", {})
            if any(r not in value for r in node.get("required", [])):
                return False
            for key, item in value.items():
                if key in props:
                    if not valid(item, props[key]):
                        return False
                elif node.get("additionalProperties") is False:
                    return False
                elif isinstance(node.get("additionalProperties"), dict) and not valid(item, node["additionalProperties"]):
                    return False
        if isinstance(value, list) and "items" in node:
            return all(valid(item, node["items"]) for item in value)
        return True

    t.check(valid(json.loads(text), schema), "the schema takes the shipped scenario")
    for path in mistakes:
        with open(path) as f:
            t.check(not valid(json.load(f), schema), "the schema refuses %s" % path)
t.finish()
