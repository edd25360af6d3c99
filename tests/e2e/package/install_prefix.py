"""`cmake --install BUILD --prefix P` lays out the developer kit so that it
runs from P alone: the tool finds its logging library through its own
run-time path (no LD_LIBRARY_PATH), and the demo's day passes with the
installed plug-in and the installed scenario, the plug-in finding the
installed conf folder beside the tool's executable. The data lie in
P/share/ruraze, not among the programs; on Linux the man page and the bash
completion come with it, and say what the tool's help texts say. Nothing of
the platform's package lands in the kit's prefix.

Usage: install_prefix.py CMAKE BUILD_DIR VERSION linux|win32
Windows programs run under RURAZE_EMULATOR (Wine) when it is set."""

import json
import os
import re
import shutil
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
    wanted = ["bin/ruraze.exe", "bin/LogLibrary.dll", "bin/RUrazeBusiness.dll", "bin/conf/Script_RUrazeApp.lua"]
else:
    tool = os.path.join(prefix, "bin", "ruraze")
    plugin = os.path.join(prefix, "lib", "libRUrazeBusiness.so")
    wanted = ["bin/ruraze", "lib/ruraze/ruraze", "lib/libLogLibrary.so", "lib/libRUrazeBusiness.so",
              "share/ruraze/conf/Script_RUrazeApp.lua", "share/man/man1/ruraze.1",
              "share/bash-completion/completions/ruraze"]
wanted += ["share/ruraze/meeting-room.json", "share/ruraze/scenario.schema.json"]
found = sorted(os.path.relpath(os.path.join(root, name), prefix).replace(os.sep, "/")
               for root, _, names in os.walk(prefix) for name in names)
check(found == sorted(wanted), "the prefix holds %s, wanted %s" % (found, sorted(wanted)))
if target != "win32":
    # The plug-in loaded into the tool looks for "conf" beside the tool's
    # real executable.
    conf = os.path.join(prefix, "lib", "ruraze", "conf")
    check(os.path.realpath(conf) == os.path.realpath(os.path.join(prefix, "share", "ruraze", "conf")),
          "%s is not the folder share/ruraze/conf" % conf)
    check(os.path.realpath(tool) == os.path.realpath(os.path.join(prefix, "lib", "ruraze", "ruraze")),
          "bin/ruraze is not the executable lib/ruraze/ruraze")


def help_texts():
    """Each command of `ruraze help` with the option names and positional
    words of `ruraze help COMMAND`."""
    rc, listing, err = run([tool, "help"], 30)
    check(rc == 0, "ruraze help: exit %d\n%s" % (rc, err))
    commands = re.findall(r"^  ([a-z]+) ", listing.partition("commands:")[2], re.M)
    check(len(commands) > 5, "ruraze help lists %s" % commands)
    texts = {}
    for command in commands:
        if command == "help":
            continue
        rc, text, err = run([tool, "help", command], 30)
        check(rc == 0, "ruraze help %s: exit %d\n%s" % (command, rc, err))
        usage = re.search(r"^Usage: (.*)$", text, re.M)
        texts[command] = (usage.group(1).strip() if usage else "",
                          sorted(set(re.findall(r"^\s+(?:-\w, ?)?(--[\w-]+)", text, re.M))))
    return texts


def complete(line):
    """What the installed completion offers for the last word of `line`."""
    script = ('source "$1"; read -ra COMP_WORDS <<<"$2"; [[ "$2" == *" " ]] && COMP_WORDS+=("");'
              ' COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _ruraze; printf "%s\\n" "${COMPREPLY[@]}"')
    completion = os.path.join(prefix, "share", "bash-completion", "completions", "ruraze")
    done = subprocess.run(["bash", "-c", script, "_", completion, line], capture_output=True, text=True,
                          timeout=30, cwd=tempfile.gettempdir())
    check(done.returncode == 0, "completing %r: %s" % (line, done.stderr))
    return [word for word in done.stdout.splitlines() if word]


if target != "win32" and os.path.exists(os.path.join(prefix, "share", "man", "man1", "ruraze.1")):
    texts = help_texts()
    manual = os.path.join(prefix, "share", "man", "man1", "ruraze.1")
    man = shutil.which("man")
    if man:
        done = subprocess.run([man, "--warnings", "-l", manual], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, MANWIDTH="200", MAN_KEEP_FORMATTING="0"))
        page = re.sub(r".\x08", "", done.stdout)
        check(done.returncode == 0 and not done.stderr.strip(), "man -l ruraze.1: %s" % done.stderr)
    else:
        print("man is not installed: the page is read as roff text")
        page = open(manual).read().replace("\\-", "-").replace("\\e", "\\")
    for command, (usage, options) in texts.items():
        check(usage and usage in page, "the man page has no section %r" % usage)
        section = page.partition(usage)[2][:20000]
        missing = [o for o in options if o not in section]
        check(not missing, "the man page's %s lacks %s" % (command, missing))
    cases = [  # the line typed so far, what must be offered, what must not
        ("ruraze ", sorted(texts) + ["help", "--version"], []),
        ("ruraze de", ["demo"], ["send"]),
        ("ruraze help re", ["render", "replay"], ["router"]),
        ("ruraze send --wa", ["--wait"], ["--as"]),
        ("ruraze send --as Platform --to RUrazeApp q", ["query"], []),
        ("ruraze monitor --", texts["monitor"][1], ["--wait"]),
    ]
    for line, offered, refused in cases:
        got = complete(line)
        check(all(w in got for w in offered) and not any(w in got for w in refused),
              "completing %r offers %s" % (line, got))

rc, out, err = run([tool, "--version", plugin], 60)
check(rc == 0 and ("ruraze %s" % version) in out, "installed ruraze --version: exit %d\n%s%s" % (rc, out, err))
check("exports StartPlugin and StopPlugin" in out, "the installed plug-in as the tool sees it:\n" + out)

# Neither the plug-in nor the scenario named: an installed tool plays its own,
# although the build tree's are still there.
demo = os.path.join(scratch, "demo")
rc, out, err = run([tool, "demo", "--quiet", "--out", demo], 150)
check(rc == 0 and "demo passed" in out, "the demo with the installed kit: exit %d\n%s%s" % (rc, out, err))
trace_path = os.path.join(demo, "trace.jsonl")
header = {}
if os.path.exists(trace_path):
    with open(trace_path) as f:
        header = json.loads(f.readline())


def same(written, path):
    """Whether a path the tool wrote names `path`; under Wine it writes the
    Windows form, Z:\\ standing for the root."""
    if target == "win32":
        written = re.sub(r"^[A-Za-z]:", "", written.replace("\\", "/"))
    return os.path.normpath(written) == os.path.normpath(path)


check(same(header.get("Plugin", ""), plugin), "the demo ran the plug-in %r, not %r" % (header.get("Plugin"), plugin))
scenario = os.path.join(prefix, "share", "ruraze", "meeting-room.json")
check(same(header.get("Scenario", ""), scenario),
      "the demo played the scenario %r, not %r" % (header.get("Scenario"), scenario))
log_path = os.path.join(demo, "plugin.log")
log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
check("conf directority not exists." not in log, "the installed plug-in found no conf folder beside the tool")
check("Notify monitor thread exit." in log, "the plug-in's script engine did not watch the installed conf folder")

tally.finish()
