"""The plug-in library's tables, as a host's loader sees them: it exports
exactly StartPlugin and StopPlugin, undecorated; the Windows DLL imports
nothing but Windows' own DLLs (no compiler runtime DLL has to travel with it,
and the host's LogLibrary.dll is found at run time, whichever compiler built
it); the Linux library does not convert text with iconv.

Usage: library_tables.py OBJDUMP LIBRARY"""

import re
import subprocess
import sys

objdump, library = sys.argv[1], sys.argv[2]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def pe_tables(text):
    exports, imports = [], []
    in_names = False
    for line in text.splitlines():
        name = re.match(r"\s*DLL Name: (\S+)", line)
        if name:
            imports.append(name.group(1))
        if "[Ordinal/Name Pointer] Table" in line:
            in_names = True
            continue
        if in_names:
            entry = re.match(r"\s*\[\s*\d+\]\s+(\S+)$", line)
            if entry:
                exports.append(entry.group(1))
            elif line.strip() == "" and exports:
                in_names = False
    return exports, imports


def elf_exports(text):
    exports = []
    for line in text.splitlines():
        # address, flags, section, size, version, name; undefined ones are imports
        fields = line.split()
        if len(fields) >= 6 and " g " in line and "*UND*" not in line:
            exports.append(fields[-1])
    return exports


run = subprocess.run([objdump, "-p" if library.endswith(".dll") else "-T", library], capture_output=True,
                     text=True)
check(run.returncode == 0, "%s failed: %s" % (objdump, run.stderr))
if library.endswith(".dll"):
    exports, imports = pe_tables(run.stdout)
    # Windows' own DLLs; anything else (libstdc++-6.dll, libgcc_s_dw2-1.dll,
    # libwinpthread-1.dll) would have to be shipped beside the plug-in.
    system = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "advapi32.dll", "mswsock.dll", "user32.dll"}
    check(imports, "no import table found")
    for dll in imports:
        check(dll.lower() in system, "imports %s" % dll)
else:
    exports = elf_exports(run.stdout)
    # The GBK conversion is the developer kit's, not the plug-in's.
    check(" iconv" not in run.stdout, "the plug-in uses iconv")
check(sorted(exports) == ["StartPlugin", "StopPlugin"], "exports %s" % exports)

for failure in failures:
    print("FAILED: " + failure, file=sys.stderr)
print("library tables: %d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
sys.exit(1 if failures else 0)
