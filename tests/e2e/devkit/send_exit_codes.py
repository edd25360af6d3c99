"""`ruraze send`: exit 0 on Success, 1 on Failure, 2 on bad usage and with no
router, 3 on time-out, 4 when nobody registered the receiver; the answer is
printed as indented JSON, every answer of a request to "All"."""

import json
import re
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


def answers_in(text):
    """The JSON documents printed one after the other."""
    decoder, found, at = json.JSONDecoder(), [], 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at == len(text):
            return found
        value, at = decoder.raw_decode(text, at)
        found.append(value)


def send(*args, wait=None):
    command = [*ruraze, "send", "--router", address, *args]
    if wait is not None:
        command += ["--wait", str(wait)]
    return subprocess.run(command, capture_output=True, text=True, timeout=60)


meeting = Peer(address, ["Business_MeetingApp"], answer)
projector = Peer(address, ["Business_ProjectorApp"], lambda request: ("Success", {"Seen": True}))
try:
    router.wait_line(r"registered Business_MeetingApp")
    router.wait_line(r"registered Business_ProjectorApp")
    cases = [
        ("Success", ["event", "Ok"], 0),
        ("Failure", ["event", "Refuse"], 1),
        ("time-out", ["event", "Silent", "--wait", "1"], 3),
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
    # Nobody registered the receiver: the router says so at once, long before
    # the time-out, and send ends with its own code.
    out = send("--as", "Platform", "--to", "Nobody", "event", "Ok", wait=40)
    check(out.returncode == 4, "not delivered: exit %d\n%s%s" % (out.returncode, out.stdout, out.stderr))
    check("not delivered: nobody registered as Business_Nobody" in out.stderr, out.stderr)
    check("no answer within" not in out.stderr and out.stdout == "", out.stdout + out.stderr)

    # "All": every answer is printed; one Failure among them fails the request.
    for word, code, results in [("Ok", 0, ["Success", "Success"]), ("Refuse", 1, ["Failure", "Success"])]:
        out = send("--as", "Platform", "--to", "All", "event", word, wait=40)
        check(out.returncode == code, "All %s: exit %d, wanted %d\n%s%s" % (word, out.returncode, code, out.stdout,
                                                                          out.stderr))
        printed = answers_in(out.stdout)
        check(sorted(a["Result"] for a in printed) == results, "All %s: %s" % (word, out.stdout))
        check(all(a["Receiver"] == "Business_Platform" for a in printed), out.stdout)

    # The request tool speaks as Platform without taking the name: nothing
    # registered it, and the peers were reached as it, not by it.
    check(not re.search(r"registered Business_Platform", "\n".join(router.lines)), "\n".join(router.lines))
    # --take-name stands in for the peer, said aloud: the tool registers the name.
    out = send("--take-name", "--as", "Platform", "--to", "MeetingApp", "event", "Ok")
    check(out.returncode == 0, "--take-name: exit %d\n%s" % (out.returncode, out.stderr))
    check("warning: --take-name" in out.stderr, out.stderr)
    router.wait_line(r"registered Business_Platform from ")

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
    projector.close()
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
print("send exit codes: 13 passed, 0 failed")
