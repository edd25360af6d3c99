"""`cmake --install BUILD --prefix P` lays out the developer kit so that it
runs from P alone: the tool finds its logging library through its own
run-time path (no LD_LIBRARY_PATH), and the demo's day passes with the
installed plug-in, which finds the installed conf folder beside the tool.
Nothing of the platform's package lands in the kit's prefix.

Usage: install_prefix.py CMAKE BUILD_DIR VERSION linux|win32
Windows programs run under RURAZE_EMULATOR (Wine) when it is set."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

cmake, build_dir, version, target = sys.argv[1:5]


tally = Tally("install prefix")
check = tally.check


def run(command, timeout):
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "RURAZE_PLUGIN", "RURAZE_SCENARIO")}
    emulator = os.environ.get("RURAZE_EMULATOR")
    if emulator and command[0].endswith(".exe"):
        command = [emulator] + command
    done = subprocess.run(command, capture_output=True, text=True, timeout=timeout, env=env,
                          cwd=tempfile.gettempdir())
    return done.returncode, done.stdout, done.stderr


scratch = tempfile.mkdtemp(prefix="ruraze-install-")
prefix = os.path.join(scratch, "prefix")
rc, out, err = run([cmake, "--install", build_dir, "--prefix", prefix], 120)
check(rc == 0, "cmake --install: exit %d\n%s%s" % (rc, out, err))

if target == "win32":
    tool = os.path.join(prefix, "bin", "ruraze.exe")
    plugin = os.path.join(prefix, "bin", "RUrazeBusiness.dll")
    wanted = ["bin/ruraze.exe", "bin/LogLibrary.dll", "bin/RUrazeBusiness.dll"]
else:
    tool = os.path.join(prefix, "bin", "ruraze")
    plugin = os.path.join(prefix, "lib", "libRUrazeBusiness.so")
    wanted = ["bin/ruraze", "lib/libLogLibrary.so", "lib/libRUrazeBusiness.so"]
wanted += ["bin/meeting-room.json", "bin/scenario.schema.json", "bin/conf/Script_RUrazeApp.lua"]
found = sorted(os.path.relpath(os.path.join(root, name), prefix).replace(os.sep, "/")
               for root, _, names in os.walk(prefix) for name in names)
check(found == sorted(wanted), "the prefix holds %s, wanted %s" % (found, sorted(wanted)))

rc, out, err = run([tool, "--version", plugin], 60)
check(rc == 0 and ("ruraze %s" % version) in out, "installed ruraze --version: exit %d\n%s%s" % (rc, out, err))
check("exports StartPlugin and StopPlugin" in out, "the installed plug-in as the tool sees it:\n" + out)

demo = os.path.join(scratch, "demo")
rc, out, err = run([tool, "demo", "--quiet", "--library", plugin, "--out", demo], 150)
check(rc == 0 and "demo passed" in out, "the demo with the installed kit: exit %d\n%s%s" % (rc, out, err))
log_path = os.path.join(demo, "plugin.log")
log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
check("conf directority not exists." not in log, "the installed plug-in found no conf folder beside the tool")
check("Notify monitor thread exit." in log, "the plug-in's script engine did not watch the installed conf folder")

tally.finish()
