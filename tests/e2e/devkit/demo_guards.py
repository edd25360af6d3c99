"""`ruraze demo` refuses, before anything starts, what would cost the user
files or a long silent wait: an output folder that a demo did not make (it
is replaced whole at the end), an empty --out, a host command that cannot
reach the router. While it waits for a host it says what it waits for.
`--json` gives the run's result as one JSON object for CI."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

from devkit_support import Process, Tally, emulated, run, tool

ruraze, plugin = tool(os.path.abspath(sys.argv[1])), os.path.abspath(sys.argv[2])
t = Tally("demo guards")
scratch = tempfile.mkdtemp(prefix="ruraze-guards-")


def tree(root, files):
    for name, body in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(body)


def listing(root):
    return sorted(os.path.relpath(os.path.join(d, n), root) for d, _, names in os.walk(root) for n in names)


# 1. Folders that no demo made are refused with the reason, exit 2, before a
# router starts, and keep every file.
notes = os.path.join(scratch, "notes")
tree(notes, {"notes.txt": "mine"})
work_tree = os.path.join(scratch, "project")
tree(work_tree, {".git/HEAD": "ref: refs/heads/main\n", "src/main.cpp": "int main() {}\n", "README.md": "x"})
refused = [
    ("--out . in a folder with notes", ["--out", "."], notes, notes),
    ("--out a git work tree", ["--out", work_tree], scratch, work_tree),
    ("--out a folder's parent by ..", ["--out", os.path.join(work_tree, "src", "..")], scratch, work_tree),
]
for what, args, cwd, folder in refused:
    before = listing(folder)
    proc = subprocess.run(ruraze + ["demo", "--library", plugin, *args], cwd=cwd, capture_output=True,
                          text=True, timeout=60, stdin=subprocess.DEVNULL)
    t.check(proc.returncode == 2 and "no demo wrote" in proc.stderr and "--out" in proc.stderr,
            "%s: exit 2 with the reason, not %s: %s%s" % (what, proc.returncode, proc.stdout[-300:], proc.stderr))
    t.check("router" not in proc.stdout, "%s: nothing was started: %s" % (what, proc.stdout[-300:]))
    t.check(listing(folder) == before, "%s: every file is kept: %s" % (what, listing(folder)))
    t.check(not [n for n in os.listdir(os.path.dirname(folder)) if ".partial-" in n],
            "%s: no partial folder is left" % what)

# The root of the file system: refused at once, nothing written there.
root_before = set(os.listdir("/"))
out = run(ruraze + ["demo", "--library", plugin, "--out", "/"], timeout=60)
t.check(out.returncode == 2 and "root" in out.stderr and "router" not in out.stdout, "--out /: %r" % out)
left = [n for n in set(os.listdir("/")) - root_before if ".partial-" in n]
t.check(not left, "nothing left in the root: %s" % left)
for name in left:  # what this run left there, so that a failed run does not litter the machine
    shutil.rmtree(os.path.join("/", name), ignore_errors=True)

# 2. An empty --out is a message and exit 2, not an exception.
out = run(ruraze + ["demo", "--library", plugin, "--out", ""], timeout=60)
t.check(out.returncode == 2 and out.stderr.startswith("ruraze demo: ") and "terminate" not in out.stderr
        and "--out" in out.stderr, "--out '': %r" % out)

# 3. A new or empty folder is taken and marked; a marked one is replaced,
# with the files put into it by hand.
empty = os.path.join(scratch, "empty")
os.makedirs(empty)
out = run(ruraze + ["demo", "--library", plugin, "--out", empty, "--quiet"], timeout=120)
t.check(out.returncode == 0 and "demo passed" in out.stdout, "an empty folder is taken: %r" % out)
t.check(os.path.isfile(os.path.join(empty, ".ruraze-demo")) and os.path.isfile(os.path.join(empty, "trace.jsonl")),
        "the folder is marked as a demo's: %s" % sorted(os.listdir(empty)))
tree(empty, {"scratch.txt": "put here by hand"})

# 4. --json: the result as one JSON object on standard output.
out = run(ruraze + ["demo", "--library", plugin, "--out", empty, "--json"], timeout=120)
try:
    result = json.loads(out.stdout)
except ValueError as error:
    result = {}
    t.check(False, "--json prints one JSON object: %s: %r" % (error, out))
t.check(out.returncode == 0 and result.get("Outcome") == "passed" and result.get("ExitCode") == 0,
        "the outcome: %s" % {k: result.get(k) for k in ("Outcome", "ExitCode")})
steps = result.get("Steps", [])
t.check(len(steps) == 14 and all(s.get("Verdict") == "passed" and s.get("Missing") == [] for s in steps)
        and steps[0].get("Index") == 1 and isinstance(steps[0].get("TookMs"), int) and steps[0].get("Title"),
        "a result for each step: %s" % steps[:1])
t.check(result.get("Expected") == 40 and result.get("Seen") == 40 and result.get("Messages", 0) > 40
        # Under Wine the folder is named the Windows way (Z:\tmp\...).
        and result.get("Out", "").replace("\\", "/").endswith(empty), "the counts and the folder: %s"
        % {k: result.get(k) for k in ("Expected", "Seen", "Messages", "Out")})
t.check(not os.path.exists(os.path.join(empty, "scratch.txt")), "a demo's folder is replaced whole")

# A run that cannot be set up says so in JSON too.
out = run(ruraze + ["demo", "--library", os.path.join(scratch, "none.so"), "--out", empty, "--json"])
try:
    result = json.loads(out.stdout)
except ValueError:
    result = {}
t.check(out.returncode == 2 and result.get("Outcome") == "not set up" and "none.so" in result.get("Note", ""),
        "--json of a demo that could not start: %r" % out)

# 5. A host command without {router} cannot reach the demo's router: refused.
out = run(ruraze + ["demo", "--out", os.path.join(scratch, "host"), "--host-command",
                    "ruraze host lib.so --name {name}"], timeout=30)
t.check(out.returncode == 2 and "{router}" in out.stderr and "router" not in out.stdout,
        "a host command without {router}: %r" % out)

# 6. A host that never registers: the demo says what it waits for, every few
# seconds, instead of a minute of silence.
if not emulated():
    demo = Process([*ruraze, "demo", "--out", os.path.join(scratch, "silent"), "--quiet",
                    "--host-command", "sleep 30 || echo {router}"])
    try:
        line = demo.wait_line(r"waiting .*Business_RUrazeApp", timeout=15)
        t.check("{router}" not in line.string, "the waiting line: %s" % line.string)
        demo.wait_count(r"waiting .*Business_RUrazeApp", 2, timeout=15)
        t.check(True, "said again while it waits")
    except AssertionError as error:
        t.check(False, "the demo says what it waits for: %s" % error)
    code = demo.stop(timeout=30, by_line=True)
    t.check(code == 130, "stopped while waiting: exit %s" % code)
    t.check(any("still running after a line \"stop\"; waiting 9 s more" in line for line in demo.lines)
            and any("did not stop within 10 s" in line for line in demo.lines),
            "the wait for a host that does not stop is said: %s" % demo.lines[-6:])
t.finish()
