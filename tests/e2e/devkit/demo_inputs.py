"""What the demo and `--version` run is what was named: RURAZE_PLUGIN that
names no plug-in is refused (exit 2) instead of the built one being run, an
installed tool finds the plug-in installed beside it, and a console that goes
away (`ruraze demo | head -3`) ends the printing only: the run, its checks and
its output folder complete, and no partial folder is left behind."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

from devkit_support import Tally, emulated, run, tool

ruraze_path, plugin = sys.argv[1], sys.argv[2]
ruraze = tool(ruraze_path)
t = Tally("demo inputs")
scratch = tempfile.mkdtemp(prefix="ruraze-inputs-")
with open(os.path.join(scratch, "not-a-library.so"), "w") as f:
    f.write("plain text\n")

# RURAZE_PLUGIN is used or refused, never passed over.
missing = os.path.join(scratch, "nowhere", "libRUrazeBusiness.so")
not_library = os.path.join(scratch, "not-a-library.so")
for named in (missing, not_library):
    out_dir = os.path.join(scratch, "demo-" + os.path.basename(os.path.dirname(named) or "x") + "-out")
    out = run(ruraze + ["demo", "--out", out_dir, "--quiet"], env={"RURAZE_PLUGIN": named}, timeout=120)
    t.check(out.returncode == 2 and "RURAZE_PLUGIN" in out.stderr and named in out.stderr
            and "demo passed" not in out.stdout and "router" not in out.stdout,
            "demo with RURAZE_PLUGIN=%s: %r" % (named, out))
    t.check(not os.path.exists(out_dir), "nothing is written for RURAZE_PLUGIN=%s" % named)
    out = run(ruraze + ["--version"], env={"RURAZE_PLUGIN": named})
    t.check(out.returncode == 2 and "RURAZE_PLUGIN" in out.stderr and named in out.stderr,
            "--version with RURAZE_PLUGIN=%s: %r" % (named, out))
out = run(ruraze + ["--version"], env={"RURAZE_PLUGIN": plugin})
t.check(out.returncode == 0 and "plug-in library: " + plugin in out.stdout, "a good RURAZE_PLUGIN: %r" % out)

# The installed layout: the tool in PREFIX/lib/ruraze with PREFIX/bin/ruraze
# linking to it, the plug-in in PREFIX/lib (on Windows both in PREFIX/bin).
# The build tree's plug-in still exists, and the installed one is found first.
if emulated():
    # The copied tool would need the DLLs of its build folder beside it.
    print("installed layout: not tried under the emulator")
else:
    prefix = os.path.join(scratch, "prefix")
    os.makedirs(os.path.join(prefix, "bin"))
    installed_tool = os.path.join(prefix, "bin", os.path.basename(ruraze_path))
    if plugin.endswith(".dll"):
        shutil.copy2(ruraze_path, installed_tool)
    else:
        os.makedirs(os.path.join(prefix, "lib", "ruraze"))
        shutil.copy2(ruraze_path, os.path.join(prefix, "lib", "ruraze", "ruraze"))
        os.symlink("../lib/ruraze/ruraze", installed_tool)
    library_dir = os.path.join(prefix, "bin" if plugin.endswith(".dll") else "lib")
    os.makedirs(library_dir, exist_ok=True)
    installed_plugin = os.path.join(library_dir, os.path.basename(plugin))
    shutil.copy2(plugin, installed_plugin)
    env = {"RURAZE_PLUGIN": ""}
    out = run(tool(installed_tool) + ["--version"], env=env)
    shown = out.stdout.split("plug-in library: ", 1)[-1].split(" (", 1)[0].strip()
    t.check(out.returncode == 0 and os.path.realpath(shown) == os.path.realpath(installed_plugin),
            "an installed tool names the installed plug-in %s: %r" % (installed_plugin, out))

# A console that closes early: the demo runs on, quietly, to its end.
out_dir = os.path.join(scratch, "piped")
proc = subprocess.Popen(ruraze + ["demo", "--library", plugin, "--out", out_dir, "--seed", "7"],
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
first = [proc.stdout.readline() for _ in range(3)]
proc.stdout.close()
try:
    err = proc.stderr.read()
    code = proc.wait(timeout=120)
except subprocess.TimeoutExpired:
    proc.kill()
    code, err = None, b""
t.check(all(first), "three lines came before the console closed: %r" % first)
t.check(code == 0, "the demo with a closed console ends as its run does, 0 (exit %s)\n%s"
        % (code, err.decode(errors="replace")))
t.check(os.path.isfile(os.path.join(out_dir, "trace.jsonl")) and
        os.path.isfile(os.path.join(out_dir, "sequence.svg")), "the output folder is written")
if os.path.isfile(os.path.join(out_dir, "trace.jsonl")):
    with open(os.path.join(out_dir, "trace.jsonl")) as f:
        last = f.read().splitlines()[-1]
    t.check('"Outcome":"passed"' in last.replace(" ", ""), "the trace ends with a passed run: %s" % last)
t.check(not glob.glob(os.path.join(scratch, ".piped.partial-*")),
        "no partial folder is left: %s" % os.listdir(scratch))
t.check(b"Broken pipe" not in err and b"EPIPE" not in err, "the closed console is not complained about")
t.finish()
