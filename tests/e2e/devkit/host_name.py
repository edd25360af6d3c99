"""`ruraze host --name` is read as `ruraze send` reads an application: an
application's own name means its plug-in (RUrazeApp registers as
Business_RUrazeApp, not as the whitruraze window), a slip is refused with the
nearest plug-in, an empty name is refused; each refusal is exit 2 before the
plug-in is loaded."""

import json
import sys
import time

from devkit_support import Process, Tally, run, start_router, tool

ruraze, plugin = tool(sys.argv[1]), sys.argv[2]
t = Tally("host name")

refused = [
    ("", "--name is empty"),
    ("Business_RUrazApp", "did you mean 'Business_RUrazeApp'?"),
    ("RUrazApp", "did you mean 'Business_RUrazeApp'?"),
    ("Busines_MeetingApp", "did you mean 'Business_MeetingApp'?"),
]
for name, reason in refused:
    out = run(ruraze + ["host", plugin, "--name", name, "--router", "tcp://127.0.0.1:1"], stdin="stop\n",
              timeout=30)
    t.check(out.returncode == 2 and reason in out.stderr and "StartPlugin" not in out.stdout,
            "--name %r: %r" % (name, out))

router, address = start_router(ruraze)
try:
    host = Process([*ruraze, "host", plugin, "--name", "RUrazeApp", "--router", address])
    try:
        host.wait_line(r"--name RUrazeApp is the application RUrazeApp; its plug-in registers as "
                       r"Business_RUrazeApp", timeout=30)
        host.wait_line(r'StartPlugin\("Business_RUrazeApp"', timeout=30)
        host.wait_line(r"host: connected to the router", timeout=30)
        names = []
        for _ in range(50):
            listed = run(ruraze + ["list", "--json", "--router", address])
            names = [item["Name"] for item in json.loads(listed.stdout or "[]")]
            if "Business_RUrazeApp" in names:
                break
            time.sleep(0.1)
        t.check("Business_RUrazeApp" in names and "RUrazeApp" not in names,
                "the plug-in holds its business name, not its window's: %s" % names)
    except AssertionError as error:
        t.check(False, str(error))
    t.check(host.stop(by_line=True) == 0, "the host stops cleanly")
finally:
    router.stop()
t.finish()
