"""The package a platform installs, as its team receives it: the plug-in
library stripped and still exporting StartPlugin and StopPlugin, its debug
information whole in LIBRARY.debug, found through the library's debug link
(name and checksum, as objdump and gdb follow it), the example conf folder as
the kit ships it, and an INSTALL text that names the library, the version, the
conf-folder rule and the compiler-family rule.

Usage: package_check.py --objdump OBJDUMP --built LIBRARY --source SOURCE_DIR --version V
                        (--install CMAKE BUILD_DIR | FOLDER [--zip ZIP])
--install lays the package out with `cmake --install --component platform`
into a temporary folder, twice (a second install must give the same package),
and checks that; otherwise FOLDER, and ZIP when given, are checked."""

import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--objdump", required=True)
parser.add_argument("--built", required=True, help="the build's own library")
parser.add_argument("--source", required=True)
parser.add_argument("--version", required=True)
parser.add_argument("--install", nargs=2, metavar=("CMAKE", "BUILD_DIR"))
parser.add_argument("--zip")
parser.add_argument("folder", nargs="?")
args = parser.parse_args()
# objdump runs from another folder (see compile_units).
args.built = os.path.abspath(args.built)
args.objdump = shutil.which(args.objdump) or args.objdump


tally = Tally("package")
check = tally.check


def run(command, cwd=None):
    done = subprocess.run(command, capture_output=True, text=True, cwd=cwd, timeout=120)
    return done.returncode, done.stdout, done.stderr


library_name = os.path.basename(args.built)
conf_source = os.path.join(args.source, "devkit", "demo", "conf")


def install(cmake, build_dir, folder):
    rc, out, err = run([cmake, "--install", build_dir, "--component", "platform", "--prefix", folder])
    check(rc == 0, "cmake --install --component platform: exit %d\n%s%s" % (rc, out, err))


def files_of(folder):
    found = set()
    for root, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return found


def compile_units(path, follow_links):
    """Compile units of the DWARF information objdump reads for `path`; run
    from another folder, so that a debug file is found through the link's
    rules (beside the library), not through the working folder."""
    command = [args.objdump, "--dwarf=info", "--dwarf=" + ("follow-links" if follow_links else "no-follow-links"), path]
    rc, out, err = run(command, cwd=tempfile.gettempdir())
    return out.count("(DW_TAG_compile_unit)"), rc, err


def check_library(folder):
    library = os.path.join(folder, library_name)
    debug_file = library + ".debug"
    rc, headers, err = run([args.objdump, "-h", library])
    check(rc == 0, "objdump -h %s: %s" % (library, err))
    sections = re.findall(r"^\s*\d+\s+(\S+)", headers, re.M)
    check(".gnu_debuglink" in sections, "no debug link in the library: %s" % sections)
    check(not [s for s in sections if s.startswith(".debug_")], "debug sections left in the library: %s" % sections)
    rc, symbols, _ = run([args.objdump, "-t", library])
    table = symbols.partition("SYMBOL TABLE:")[2]
    entries = [line for line in table.splitlines() if line.strip() not in ("", "no symbols")]
    check(rc == 0 and not entries, "the library keeps %d entries of its symbol table" % len(entries))

    rc, links, err = run([args.objdump, "--dwarf=links", library])
    named = re.search(r"Separate debug info file: (\S+)", links)
    check(named and named.group(1) == library_name + ".debug", "the debug link names %s" % (named and named.group(1)))

    built_units, _, _ = compile_units(args.built, False)
    own_units, _, _ = compile_units(library, False)
    linked_units, rc, err = compile_units(library, True)
    check(built_units > 0, "the build's library has no debug information")
    check(own_units == 0, "the stripped library itself holds %d compile units" % own_units)
    check(linked_units == built_units and "CRC does not match" not in err,
          "through the link: %d compile units of %d (%s)" % (linked_units, built_units, err.strip()))
    mode = os.stat(debug_file).st_mode & 0o777
    check(mode == 0o644, "the debug file's mode is %o" % mode)

    tables = os.path.join(args.source, "tests", "e2e", "artifacts", "library_tables.py")
    rc, out, err = run([sys.executable, tables, args.objdump, library])
    check(rc == 0 and "1 passed, 0 failed" in out, "the stripped library's tables: %s%s" % (out, err))
    gdb = shutil.which("gdb")
    if gdb:
        rc, out, err = run([gdb, "-batch", "-nx", "-ex", "info line StartPlugin", library], cwd=tempfile.gettempdir())
        check(re.search(r'Line \d+ of ".*RUrazeBusiness\.cpp"', out) is not None,
              "gdb finds no source line of StartPlugin through the link:\n%s%s" % (out, err))
    else:
        print("gdb is not installed: its look at the debug link is skipped")


def check_folder(folder):
    wanted = {library_name, library_name + ".debug", "INSTALL.txt"}
    wanted |= {"conf/" + name for name in files_of(conf_source)}
    check(files_of(folder) == wanted, "the package holds %s, wanted %s" % (sorted(files_of(folder)), sorted(wanted)))
    if not os.path.isfile(os.path.join(folder, library_name)):
        return
    check_library(folder)
    comparison = filecmp.dircmp(conf_source, os.path.join(folder, "conf"))
    check(not comparison.diff_files and not comparison.left_only, "conf differs from the kit's: %s" % comparison.diff_files)
    with open(os.path.join(folder, "INSTALL.txt")) as f:
        text = f.read()
    for needed in [args.version, library_name, library_name + ".debug", '"conf"', "conf directority not exists.",
                   "LogLibrary", "compiler family"]:
        check(needed in text, "INSTALL.txt does not say %r" % needed)


def check_zip(path, folder):
    top = os.path.basename(os.path.normpath(folder))
    with zipfile.ZipFile(path) as archive:
        check(archive.testzip() is None, "a damaged member in %s" % path)
        names = {n for n in archive.namelist() if not n.endswith("/")}
        check(names == {top + "/" + f for f in files_of(folder)}, "%s holds %s" % (path, sorted(names)))
        for name in names:
            with open(os.path.join(folder, name[len(top) + 1:]), "rb") as f:
                check(archive.read(name) == f.read(), "%s differs from the folder's file" % name)


if args.install:
    folder = os.path.join(tempfile.mkdtemp(prefix="ruraze-package-"), "RUrazeBusiness")
    install(*args.install, folder)
    install(*args.install, folder)
    check_folder(folder)
elif args.folder:
    args.folder = os.path.abspath(args.folder)
    check_folder(args.folder)
    if args.zip:
        check_zip(args.zip, args.folder)
else:
    parser.error("a FOLDER or --install")

tally.finish()
