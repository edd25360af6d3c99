"""`ruraze send` against the running plug-in (`ruraze host`): the version
query is answered through the scripted whitruraze window application of
`ruraze peers`; speaking as the platform, send leaves the scripted platform
in place, so the plug-in's own queries and broadcasts still reach the peers."""

import json
import re
import subprocess
import sys

from devkit_support import Process, check, start_router, tool

ruraze, plugin = tool(sys.argv[1]), sys.argv[2]
router, address = start_router(ruraze)
peers = Process([*ruraze, "peers", "--router", address])
host = None
try:
    peers.wait_line(r"Ctrl-C stops")
    host = Process([*ruraze, "host", plugin, "--name", "Business_RUrazeApp", "--router", address,
                    "--log-level", "warn"])
    host.wait_line(r"StartPlugin\(\"Business_RUrazeApp\"")
    for name in ["Business_Platform", "RUrazeApp", "Business_RUrazeApp"]:
        router.wait_line(r"registered %s from 127\.0\.0\.1:" % name)
    listed = subprocess.run([*ruraze, "list", "--json", "--router", address], capture_output=True, text=True,
                            timeout=20)
    check(listed.returncode == 0, listed.stderr)
    names = [item["Name"] for item in json.loads(listed.stdout)]
    check(names[-1] == "Business_RUrazeApp" and "RUrazeApp" in names and "MeetingApp" in names, str(names))
    out = subprocess.run([*ruraze, "send", "--router", address, "--as", "Platform", "--to", "RUrazeApp", "query",
                          "RUrazeVersion"], capture_output=True, text=True, timeout=20)
    check(out.returncode == 0, "exit %d\n%s%s" % (out.returncode, out.stdout, out.stderr))
    answer = json.loads(out.stdout)
    check(answer["Result"] == "Success", out.stdout)
    check(answer["Sender"] == "Business_RUrazeApp" and answer["Receiver"] == "Business_Platform", out.stdout)
    check(answer["Parameter"] == {"RUrazeVersion": "3.2.1-dev"}, out.stdout)
    router.wait_line(r"Business_RUrazeApp -> RUrazeApp  Request Ability GetVersion")
    router.wait_line(r"RUrazeApp -> Business_RUrazeApp  Response Ability .* Success")
    # As Platform, send must not take the platform's place: the plug-in's query
    # for the initial status is answered by the scripted platform, and the
    # plug-in's answer carries that status back to send.
    out = subprocess.run([*ruraze, "send", "--router", address, "--as", "Platform", "--to", "RUrazeApp", "event",
                          "InitQuery", "--wait", "20"], capture_output=True, text=True, timeout=60)
    check(out.returncode == 0, "InitQuery: exit %d\n%s%s" % (out.returncode, out.stdout, out.stderr))
    answer = json.loads(out.stdout)
    check(answer["Parameter"].get("PrimaryScreen") == "1", "the platform's status reached the plug-in: " + out.stdout)
    router.wait_line(r"Business_Platform -> Business_RUrazeApp  Response Query .* Success")
    # The start-up decision acts on the scripted status (the whitruraze has the
    # screen, so it is shown), and the plug-in's broadcast reaches every peer
    # connection but no request tool.
    out = subprocess.run([*ruraze, "send", "--router", address, "--as", "Platform", "--to", "RUrazeApp", "event",
                          "AppInitialize", "--wait", "20"], capture_output=True, text=True, timeout=60)
    check(out.returncode == 0, "AppInitialize: exit %d\n%s%s" % (out.returncode, out.stdout, out.stderr))
    router.wait_line(r"Business_RUrazeApp -> RUrazeApp  Request Ability Show")
    listed = subprocess.run([*ruraze, "list", "--json", "--router", address], capture_output=True, text=True,
                            timeout=20)
    registrations = json.loads(listed.stdout)
    plugin_address = [r["Address"] for r in registrations if r["Name"] == "Business_RUrazeApp"][0]
    peer_connections = len({r["Address"] for r in registrations} - {plugin_address})
    check("Business_Platform" in [r["Name"] for r in registrations], str(registrations))
    router.wait_line(r"Business_RUrazeApp -> All \[%d\]  Request Ability" % peer_connections)
    check(not any(re.search(r"Business_RUrazeApp -> All \[(?!%d\])" % peer_connections, line)
                  for line in router.lines), "a broadcast reached a tool:\n" + "\n".join(router.lines))
    check("warning" not in out.stderr, "an action the plug-in knows is sent without a warning: " + out.stderr)
    # An event the plug-in does not know is still answered with Success by the
    # framework, with a null parameter; send warns that it does nothing, and
    # names the action closest to it.
    out = subprocess.run([*ruraze, "send", "--router", address, "--as", "Platform", "--to", "RUrazeApp", "event",
                          "AppInitialise"], capture_output=True, text=True, timeout=20)
    check(out.returncode == 0, "unknown action: exit %d\n%s" % (out.returncode, out.stderr))
    check(json.loads(out.stdout)["Parameter"] is None, out.stdout)
    check("warning: the plug-in knows no action 'AppInitialise'; did you mean 'AppInitialize'?" in out.stderr,
          out.stderr)
finally:
    code = host.stop(by_line=True) if host else None
    peers.stop()
    router.stop()
check(code == 0, "the host stops cleanly on a line \"stop\" (exit %s)" % code)
check(any("host: stop line, StopPlugin() = 0" in l for l in host.lines), "\n".join(host.lines))
check(any("StopPlugin() = 0, library unloaded" in l for l in host.lines), "\n".join(host.lines))
print("send against the plug-in: 5 passed, 0 failed")
