"""scripts/deb-src.sh derives the deb-src entries of the Windows build from
made-up apt folders: the same address, suites, components and key as the
machine's own "deb" entries, only those of the release, none that a deb-src
entry already covers; and with --write it keeps its one file in step, writing
only when something changed.

Usage: deb_src.py SCRIPT"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

script = sys.argv[1]


tally = Tally("deb-src")
check = tally.check


def lay_out(files):
    folder = tempfile.mkdtemp(prefix="ruraze-apt-")
    os.mkdir(os.path.join(folder, "sources.list.d"))
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return folder


def run(*args):
    done = subprocess.run(["bash", script, *args], capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout, done.stderr


DEBIAN_SOURCES = """Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""

INLINE_KEY = """Types: deb
URIs: https://mirror.example.org/debian/
Suites: bookworm
Components: main non-free-firmware
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w
 -----END PGP PUBLIC KEY BLOCK-----
"""

# (what, files, codename, exit code, printed entries)
CASES = [
    ("a deb822 file: one stanza per address, the suites kept together",
     {"sources.list.d/debian.sources": DEBIAN_SOURCES}, "bookworm", 0,
     "Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\n"
     "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n"
     "Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\nComponents: main\n"
     "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"),
    ("one-line entries of a mirror: options, a covered suite, comments, cdrom and other releases left out",
     {"sources.list":
      "# the local mirror\n"
      "deb [arch=amd64 signed-by=/etc/apt/keyrings/mirror.gpg] http://mirror.example.net/debian/ bookworm main contrib\n"
      "deb-src http://mirror.example.net/debian bookworm main\n"
      "  deb [ trusted=yes ] http://mirror.example.net/debian bookworm-updates main   # updates\n"
      "deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD]/ bookworm contrib main\n"
      "deb https://download.example.com/linux/debian nodistro stable\n"
      "deb https://packages.example.com/apt cloud-sdk-bookworm main\n"
      "#deb http://old.example.net/debian bookworm-backports main\n"},
     "bookworm", 0,
     "Types: deb-src\nURIs: http://mirror.example.net/debian\nSuites: bookworm-updates\nComponents: main\n"
     "Trusted: yes\n"),
    ("both types in one stanza: nothing is missing",
     {"sources.list.d/debian.sources": DEBIAN_SOURCES.replace("Types: deb\n", "Types: deb deb-src\n")},
     "bookworm", 0, ""),
    ("a stanza turned off, files apt ignores, and the written file itself count for nothing",
     {"sources.list.d/debian.sources": DEBIAN_SOURCES.split("\n\n")[0] + "\n",
      "sources.list.d/off.sources":
      "Types: deb deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm-updates\nEnabled: no\n",
      "sources.list.d/other.list.disabled": "deb-src http://deb.debian.org/debian bookworm main\n",
      "sources.list.d/ruraze-deb-src.sources":
      "Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\n"},
     "bookworm", 0,
     "Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\n"
     "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n"),
    ("an inline key travels whole; two addresses of one stanza each get their own",
     {"sources.list.d/mirror.sources":
      INLINE_KEY.replace("https://mirror.example.org/debian/",
                         "https://mirror.example.org/debian/ http://backup.example.org/debian")},
     "bookworm", 0,
     "".join("Types: deb-src\nURIs: %s\nSuites: bookworm\nComponents: main non-free-firmware\nSigned-By:\n"
             " -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n"
             " mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w\n"
             " -----END PGP PUBLIC KEY BLOCK-----\n" % uri
             for uri in ["https://mirror.example.org/debian", "http://backup.example.org/debian"])
     .replace("-----\nTypes", "-----\n\nTypes")),
    ("no entry of the machine's release: nothing to derive from",
     {"sources.list.d/debian.sources": DEBIAN_SOURCES}, "trixie", 1, ""),
    ("no apt sources at all", {}, "bookworm", 1, ""),
]

for what, files, codename, code, entries in CASES:
    folder = lay_out(files)
    rc, out, err = run(folder, codename)
    check(rc == code, "%s: exit %d, wanted %d (%s)" % (what, rc, code, err.strip()))
    check(out == entries, "%s: printed\n%s\nwanted\n%s" % (what, out, entries))
    if code != 0:
        check(err.startswith("deb-src: no "), "%s: says why: %r" % (what, err))

# --write: the file follows the machine's entries and is written only when
# they change.
folder = lay_out({"sources.list.d/debian.sources": DEBIAN_SOURCES})
own = os.path.join(folder, "sources.list.d", "ruraze-deb-src.sources")
_, printed, _ = run(folder, "bookworm")
rc, out, err = run("--write", folder, "bookworm")
check(rc == 0 and out == "wrote %s\n" % own, "first write: %d %r %r" % (rc, out, err))
with open(own) as f:
    written = f.read()
check(written.endswith("\n" + printed) and written.startswith("# "), "written file:\n" + written)
check(oct(os.stat(own).st_mode & 0o777) == "0o644", "the file is readable by apt's own user")
before = os.stat(own).st_mtime_ns
rc, out, _ = run("--write", folder, "bookworm")
check(rc == 0 and out == "" and os.stat(own).st_mtime_ns == before, "second write changed something: %r" % out)
with open(os.path.join(folder, "sources.list.d", "debian.sources"), "w") as f:
    f.write(DEBIAN_SOURCES.replace("http://deb.debian.org/debian\n", "http://mirror.example.net/debian\n"))
rc, out, _ = run("--write", folder, "bookworm")
with open(own) as f:
    rewritten = f.read()
check(out == "wrote %s\n" % own and "URIs: http://mirror.example.net/debian\n" in rewritten
      and "deb.debian.org/debian\n" not in rewritten, "a changed mirror is followed:\n" + rewritten)
with open(os.path.join(folder, "sources.list"), "w") as f:
    f.write("deb-src http://mirror.example.net/debian bookworm main\n"
            "deb-src http://mirror.example.net/debian/ bookworm-updates main\n"
            "deb-src http://deb.debian.org/debian-security bookworm-security main\n")
rc, out, _ = run("--write", folder, "bookworm")
check(rc == 0 and out == "removed %s\n" % own and not os.path.exists(own), "covered by the machine: %r" % out)
rc, out, _ = run("--write", folder, "bookworm")
check(rc == 0 and out == "" and not os.path.exists(own), "nothing to remove: %r" % out)

tally.finish()
