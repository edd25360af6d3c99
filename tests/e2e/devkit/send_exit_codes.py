"""`ruraze send`: exit 0 on Success, 1 on Failure, 2 on bad usage and with no
router, 3 on time-out, 4 when nobody registered the receiver; the answer is
printed as indented JSON, every answer of a request to "All"."""

import json
import os
import pty
import re
import socket
import subprocess
import sys
import time

from devkit_support import Peer, check, emulated, read_terminal, start_router, tool

ruraze = tool(sys.argv[1])
router, address = start_router(ruraze)


def answer(request):
    action = request["Parameter"].get("Action")
    if action == "Ok":
        return "Success", {"Echo": action}
    if action == "Refuse":
        return "Failure", {}
    return None  # "Silent": no answer at all


def on_terminal(command, env):
    """What `command` writes to a terminal (a pseudo-terminal here)."""
    controller, terminal = pty.openpty()
    proc = subprocess.Popen(command, stdout=terminal, stderr=terminal, stdin=subprocess.DEVNULL,
                            env=dict(os.environ, **env))
    os.close(terminal)
    printed = read_terminal(controller)
    proc.wait(20)
    os.close(controller)
    return printed.decode(errors="replace")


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
    # the time-out, and send ends with its own code. --exact sends to a name
    # the registry does not know, as it is.
    for args, name in [(["--to", "ChromeApp"], "Business_ChromeApp"), (["--exact", "--to", "Nobody"], "Business_Nobody")]:
        out = send("--as", "Platform", *args, "event", "Ok", wait=40)
        check(out.returncode == 4, "not delivered: exit %d\n%s%s" % (out.returncode, out.stdout, out.stderr))
        check("not delivered: nobody registered as " + name in out.stderr, out.stderr)
        check("no answer within" not in out.stderr and out.stdout == "", out.stdout + out.stderr)

    # Names the registry does not know are refused before anything is sent,
    # with the nearest known one; a request to its own sender is sent with a
    # warning that says how to speak as the application instead.
    for args, wanted in [(["--as", "Platfrom", "--to", "MeetingApp"], "--as 'Platfrom'.*did you mean 'Platform'\\?"),
                         (["--as", "Business_Platfrom", "--to", "MeetingApp"], "did you mean 'Platform'\\?"),
                         (["--as", "Platform", "--to", "MeetngApp"], "--to 'MeetngApp'.*did you mean 'MeetingApp'\\?"),
                         (["--as", "Platform", "--to", "meetingapp"], "did you mean 'MeetingApp'\\?")]:
        out = send(*args, "event", "Ok")
        check(out.returncode == 2 and re.search(wanted, out.stderr), "%s: exit %d\n%s" % (args, out.returncode, out.stderr))
        check(out.stdout == "" and "sent " not in out.stderr, "%s: nothing is sent\n%s" % (args, out.stderr))
    # A business name is the application it names; a name like none of the
    # registry's may be a peer of one's own: sent, with a warning.
    out = send("--as", "Platform", "--to", "Business_MeetingApp", "event", "Ok")
    check(out.returncode == 0 and "to Business_MeetingApp\n" in out.stderr, "--to a business name: exit %d\n%s"
          % (out.returncode, out.stderr))
    out = send("--as", "Tester", "--to", "MeetingApp", "event", "Ok")
    check(out.returncode == 0 and "warning: --as 'Tester' is no application of the registry; sent as it is"
          in out.stderr, "a name like none: exit %d\n%s" % (out.returncode, out.stderr))
    out = send("--as", "MeetingApp", "--to", "MeetingApp", "event", "Ok")
    check(out.returncode == 0 and re.search(r"warning: .*Business_MeetingApp to itself.*--exact", out.stderr),
          "a request to itself: exit %d\n%s" % (out.returncode, out.stderr))
    out = send("--as", "MeetingApp", "--exact", "--to", "MeetingApp", "event", "Ok")
    check(out.returncode == 0 and "warning" not in out.stderr, "--exact speaks as the application: " + out.stderr)

    # "All": every answer is printed with the connection it came from (the
    # answers themselves say "Sender":"All"); one Failure among them fails
    # the request, and the message names who failed.
    for word, code, results in [("Ok", 0, ["Success", "Success"]), ("Refuse", 1, ["Failure", "Success"])]:
        out = send("--as", "Platform", "--to", "All", "event", word, "--json", wait=40)
        check(out.returncode == code, "All %s: exit %d, wanted %d\n%s%s" % (word, out.returncode, code, out.stdout,
                                                                          out.stderr))
        lines = [json.loads(line) for line in out.stdout.splitlines()]
        check(sorted(a["Package"]["Result"] for a in lines) == results, "All %s: %s" % (word, out.stdout))
        check(all(a["Package"]["Receiver"] == "Business_Platform" for a in lines), out.stdout)
        by_sender = {a["From"]: a["Package"]["Result"] for a in lines}
        wanted = {"Business_MeetingApp": results[0], "Business_ProjectorApp": "Success"}
        check(by_sender == wanted, "All %s: each answer says where it came from: %s" % (word, out.stdout))
    out = send("--as", "Platform", "--to", "All", "event", "Refuse", wait=40)
    check(re.search(r"^answer from Business_MeetingApp: Failure", out.stdout, re.M)
          and re.search(r"^answer from Business_ProjectorApp: Success", out.stdout, re.M),
          "the answers are labelled: " + out.stdout)
    check(re.search(r"Failure from Business_MeetingApp", out.stderr), "who failed: " + out.stderr)
    out = send("--as", "Platform", "--to", "All", "event", "Silent", wait=1)
    check(out.returncode == 3 and re.search(r"1 of 2 answers within 1 s; none from Business_MeetingApp", out.stderr),
          "who did not answer: exit %d\n%s" % (out.returncode, out.stderr))
    # -q: only the exit code speaks.
    for word, code in [("Ok", 0), ("Refuse", 1)]:
        out = send("-q", "--as", "Platform", "--to", "All", "event", word, wait=40)
        check(out.returncode == code and out.stdout == "" and out.stderr == "",
              "-q %s: exit %d\n%s%s" % (word, out.returncode, out.stdout, out.stderr))

    # list: the rows on standard output, the count on standard error; -q
    # leaves only the rows.
    out = subprocess.run([*ruraze, "list", "--router", address], capture_output=True, text=True, timeout=20)
    check(out.returncode == 0 and out.stdout.startswith("NAME") and "registered with" not in out.stdout
          and re.search(r"^2 registered with ", out.stderr), "list: %s---\n%s" % (out.stdout, out.stderr))
    out = subprocess.run([*ruraze, "list", "-q", "--router", address], capture_output=True, text=True, timeout=20)
    check(out.returncode == 0 and sorted(line.split()[0] for line in out.stdout.splitlines())
          == ["Business_MeetingApp", "Business_ProjectorApp"] and out.stderr == "",
          "list -q: %s---\n%s" % (out.stdout, out.stderr))
    # Colour on a terminal only, and never with NO_COLOR. (Under an emulator
    # the tool does not see the pseudo-terminal as one.)
    for env, coloured in [] if emulated() else [({}, True), ({"NO_COLOR": "1"}, False)]:
        printed = on_terminal([*ruraze, "list", "--router", address], env)
        check(("\x1b[" in printed) == coloured, "list on a terminal %s: %r" % (env, printed))
    out = subprocess.run([*ruraze, "send", "--router", address, "--as", "Platform", "--to", "All", "event", "Refuse"],
                         capture_output=True, text=True, timeout=20)
    check("\x1b" not in out.stdout + out.stderr, "no colour into a pipe: %r" % out.stdout)

    # The request tool speaks as Platform without taking the name: nothing
    # registered it, and the peers were reached as it, not by it.
    check(not re.search(r"registered Business_Platform", "\n".join(router.lines)), "\n".join(router.lines))
    # The router's console clock is UTC and says so.
    clocked = [line for line in router.lines if " router: " in line]
    check(clocked and all(re.match(r"\d\d:\d\d:\d\d\.\d{3}Z router: ", line) for line in clocked),
          "the router's clock: " + "\n".join(clocked))
    # With --take-name the tool registers the name itself, and warns that it
    # takes that name's traffic from its holder while it runs.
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
print("send exit codes: 32 passed, 0 failed")
