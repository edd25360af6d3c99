"""`ruraze send`: exit 0 on Success, 1 on Failure and on time-out, 2 on bad
usage and with no router; the answer is printed as indented JSON."""

import json
import socket
import subprocess
import sys
import time

from devkit_support import Peer, check, start_router, tool

ruraze = tool(sys.argv[1])
router, address = start_router(ruraze)


def answer(request):
    action = request["Parameter"].get("Action")
    if action == "Ok":
        return "Success", {"Echo": action}
    if action == "Refuse":
        return "Failure", {}
    return None  # "Silent": no answer at all


meeting = Peer(address, ["Business_MeetingApp"], answer)
try:
    router.wait_line(r"registered Business_MeetingApp")
    cases = [
        ("Success", ["event", "Ok"], 0),
        ("Failure", ["event", "Refuse"], 1),
        ("time-out", ["event", "Silent", "--wait", "1"], 1),
    ]
    for title, args, code in cases:
        started = time.monotonic()
        out = subprocess.run([*ruraze, "send", "--router", address, "--as", "Platform", "--to", "MeetingApp"] + args,
                             capture_output=True, text=True, timeout=20)
        check(out.returncode == code, "%s: exit %d, wanted %d\n%s%s" % (title, out.returncode, code, out.stdout,
                                                                      out.stderr))
        if title == "Success":
            printed = json.loads(out.stdout)
            check(printed["Result"] == "Success" and printed["Parameter"] == {"Echo": "Ok"}, out.stdout)
            check(printed["Sender"] == "Business_MeetingApp" and printed["Receiver"] == "Business_Platform",
                  out.stdout)
            check("\n  \"" in out.stdout, "the answer is indented JSON")
        if title == "time-out":
            check(time.monotonic() - started >= 0.9, "the time-out came too early")
            check("no answer within 1 s" in out.stderr, out.stderr)
    request = [r for r in meeting.received if r["Parameter"].get("Action") == "Ok"][0]
    check(request["ReqType"] == "Event" and request["Receiver"] == "Business_MeetingApp", str(request))
    check(request["NeedResponse"] is True and request["Timeout"] == 5, str(request))
    check(request["SessionId"].startswith("Business_Platform"), str(request))

    usage = [
        ["send", "--router", address, "--as", "Platform", "--to", "MeetingApp", "shout", "Ok"],
        ["send", "--router", address, "--as", "Platform", "event", "Ok"],
        ["send", "--router", address, "--as", "Platform", "--to", "MeetingApp", "event", "{\"Action\":"],
        ["send", "--router", "tcp://10.0.0.1:7000", "--as", "Platform", "--to", "MeetingApp", "event", "Ok"],
    ]
    for args in usage:
        out = subprocess.run(ruraze + args, capture_output=True, text=True, timeout=20)
        check(out.returncode == 2, "bad usage %s: exit %d" % (args, out.returncode))
finally:
    meeting.close()
    router.stop()

# No router: a port held bound but not listening, so nobody else can take it
# meanwhile; the refused connect fails fast.
holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
holder.bind(("127.0.0.1", 0))
nobody = "tcp://127.0.0.1:%d" % holder.getsockname()[1]
out = subprocess.run([*ruraze, "send", "--router", nobody, "--as", "Platform", "--to", "MeetingApp", "event", "Ok"],
                     capture_output=True, text=True, timeout=20)
holder.close()
check(out.returncode == 2, "no router: exit %d\n%s" % (out.returncode, out.stderr))
check("no router at" in out.stderr, out.stderr)
print("send exit codes: 8 passed, 0 failed")
