"""The command line names every mistake: an unknown command or option (with
the closest known one), a bad RURAZE_ROUTER or RURAZE_LOG_LEVEL (the same
error as a bad option), a --count that would run forever, a trace in a
folder that does not exist; it lists the commands when none is given, answers
--version and help COMMAND; `send` reads "-" and "@FILE"; `apps` finds an
application by its business name in any case and speaks JSON."""

import json
import os
import sys
import tempfile

from devkit_support import Peer, Tally, run, start_router, tool

ruraze, plugin, version = tool(sys.argv[1]), sys.argv[2], sys.argv[3]
t = Tally("cli usage")
scratch = tempfile.mkdtemp(prefix="ruraze-cli-")


def expect(args, code, stream, *parts, env=None, stdin=None, timeout=30):
    out = run(ruraze + args, stdin=stdin, env=env, timeout=timeout)
    text = out.stdout if stream == "out" else out.stderr
    ok = out.returncode == code and all(p in text for p in parts)
    t.check(ok, "%s: wanted exit %d and %s on std%s\n%r" % (" ".join(args), code, parts, stream, out))
    return out


# The top level.
out = expect([], 2, "out", "commands:", "demo", "check", "render", "replay", "send", "monitor", "help COMMAND")
t.check("give a command" in out.stderr, "no command: %r" % out)
expect(["sned"], 2, "err", "'sned' is not a ruraze command; did you mean 'send'?")
expect(["rendr", "x.jsonl"], 2, "err", "did you mean 'render'?")
expect(["--foo"], 2, "err", "unknown option '--foo'")
expect(["--verison"], 2, "err", "unknown option '--verison'; did you mean '--version'?")
expect(["--version"], 0, "out", "ruraze " + version)
expect(["--version", plugin], 0, "out", "ruraze " + version, "plug-in library: " + plugin)
expect(["help"], 0, "out", "commands:", "replay")
expect(["help", "send"], 0, "out", "--param", "--wait", "ACTION_OR_JSON")
expect(["help", "sned"], 2, "err", "did you mean 'send'?")
expect(["send", "--wiat", "3", "--as", "Platform", "--to", "RUrazeApp", "event", "Ping"], 2, "err",
       "ruraze send: unknown option '--wiat'; did you mean '--wait'?")
expect(["monitor", "--jsno"], 2, "err", "did you mean '--json'?")

# The environment is checked like the options.
expect(["list"], 2, "err", "RURAZE_ROUTER", "'garbage'", env={"RURAZE_ROUTER": "garbage"})
expect(["host", plugin], 2, "err", "RURAZE_ROUTER", env={"RURAZE_ROUTER": "tcp://10.0.0.1:5"}, timeout=20)
expect(["apps"], 2, "err", "RURAZE_LOG_LEVEL 'loud' is no log level", env={"RURAZE_LOG_LEVEL": "loud"})
expect(["apps"], 2, "err", "RURAZE_LOG_FILE", "does not exist",
       env={"RURAZE_LOG_FILE": os.path.join(scratch, "missing", "tool.log")})

# Options that cannot work are refused before anything runs.
expect(["monitor", "--count", "0", "--router", "1"], 2, "err", "--count 0 shows nothing")
expect(["monitor", "--count", "-1", "--router", "1"], 2, "err", "--count -1 shows nothing")
missing_folder = os.path.join(scratch, "missing")
expect(["monitor", "--trace", os.path.join(missing_folder, "t.jsonl"), "--router", "1"], 2, "err",
       "the folder '%s' does not exist" % missing_folder)
expect(["monitor", "--router", "garbage"], 2, "err", "bad router address 'garbage'",
       "a router address is tcp://127.0.0.1:PORT")

# The registry.
out = expect(["apps", "--json"], 0, "out")
try:
    apps = json.loads(out.stdout)
    t.check(any(a["Name"] == "MeetingApp" and a["BusinessName"] == "Business_MeetingApp" for a in apps), out.stdout)
except ValueError:
    t.check(False, "apps --json is no JSON: %r" % out)
expect(["apps", "business_meetingapp"], 0, "out", "MeetingApp  (index", "business name  Business_MeetingApp")
out = expect(["apps", "MEETINGAPP", "--json"], 0, "out")
try:
    t.check(json.loads(out.stdout)["Name"] == "MeetingApp", out.stdout)
except ValueError:
    t.check(False, "apps APP --json is no JSON: %r" % out)
expect(["apps", "meetinap"], 2, "err", "no application 'meetinap'", "did you mean 'MeetingApp'?")

# `send` reads "-" and "@FILE".
router, address = start_router(ruraze)
meeting = Peer(address, ["Business_MeetingApp"], lambda request: ("Success", {}))
try:
    router.wait_line(r"registered Business_MeetingApp")
    base = ["send", "--router", address, "--as", "Platform", "--to", "MeetingApp", "event"]
    param_file = os.path.join(scratch, "param.json")
    with open(param_file, "w") as f:
        f.write('{"FromFile": 1}\n')
    expect(base + ["-"], 0, "out", stdin="FromStdin\n")
    expect(base + ["Word", "--param", "-"], 0, "out", stdin='{"Piped": true}')
    expect(base + ["Word", "--param", "@" + param_file], 0, "out")
    expect(base + ["-", "--param", "-"], 2, "err", "standard input was read for another argument already",
           stdin="x")
    expect(base + ["Word", "--param", "@" + os.path.join(scratch, "none.json")], 2, "err", "cannot be read")
    expect(base + ["Word", "--param", '{"a":'], 2, "err", "--param:1:6: not valid JSON")
    actions = [(r["Parameter"].get("Action"), r["Parameter"].get("Parameter")) for r in meeting.received]
    t.check(("FromStdin", None) in actions, "action from standard input: %s" % actions)
    t.check(("Word", {"Piped": True}) in actions, "parameter from standard input: %s" % actions)
    t.check(("Word", {"FromFile": 1}) in actions, "parameter from a file: %s" % actions)
finally:
    meeting.close()
    router.stop()
t.finish()
