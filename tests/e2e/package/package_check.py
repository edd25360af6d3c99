"""The package a platform installs, as its team receives it: the plug-in
library stripped and still exporting StartPlugin and StopPlugin, its debug
information whole in LIBRARY.debug, found through the library's debug link
(name and checksum, as objdump and gdb follow it), the example conf folder as
the kit ships it, and an INSTALL text that names the library, the version, the
conf-folder rule and the compiler-family rule. The library says what it is
and names no path of the build machine: on Linux no run-time path (a host
that has not loaded the logging library first must not look for one in a
build tree, or through an empty entry in its working folder) and the
version in its SONAME, on Windows the version in the DLL's version
resource; the debug file names the project's sources relative to the tree.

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
import struct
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
    if library_name.endswith(".dll"):
        check_pe_identity(library)
    else:
        check_elf_identity(library)
    check_source_paths(debug_file)
    gdb = shutil.which("gdb")
    if gdb:
        rc, out, err = run([gdb, "-batch", "-nx", "-ex", "info line StartPlugin", library], cwd=tempfile.gettempdir())
        check(re.search(r'Line \d+ of ".*RUrazeBusiness\.cpp"', out) is not None,
              "gdb finds no source line of StartPlugin through the link:\n%s%s" % (out, err))
        # From a checkout of the tree, without a substitute-path.
        rc, out, err = run([gdb, "-batch", "-nx", "-ex", "list StartPlugin", library], cwd=args.source)
        check('int StartPlugin(' in out, "gdb run from the tree shows no source of StartPlugin:\n%s%s" % (out, err))
    else:
        print("gdb is not installed: its look at the debug link is skipped")


def check_elf_identity(library):
    rc, out, err = run([args.objdump, "-p", library])
    check(rc == 0, "objdump -p %s: %s" % (library, err))
    paths = re.findall(r"^\s*(RUNPATH|RPATH)\s+(.*)$", out, re.M)
    check(all(value == "$ORIGIN" for _, value in paths),
          "the library's run-time path: %s (wanted none, or only $ORIGIN)" % paths)
    soname = re.search(r"^\s*SONAME\s+(\S+)$", out, re.M)
    wanted = "%s.%s" % (library_name, args.version)
    check(soname and soname.group(1) == wanted, "the library's SONAME is %s, wanted %s" % (soname and soname.group(1), wanted))


def version_resource(data):
    """The fixed part of a DLL's version resource (VS_FIXEDFILEINFO, found by
    its signature) as (file version, product version) tuples, and the texts
    of its string table (UTF-16 key, value pairs)."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None, None, {}
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, at)
    numbers = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)  # noqa: E731
    texts = {}
    for key in ("FileVersion", "ProductVersion", "ProductName", "OriginalFilename"):
        found = data.find((key + "\0").encode("utf-16-le"), at)
        if found < 0:
            continue
        start = found + 2 * (len(key) + 1)
        start += (4 - start % 4) % 4  # the value is aligned on 32 bits
        end = start
        while end + 1 < len(data) and data[end:end + 2] != b"\0\0":
            end += 2
        texts[key] = data[start:end].decode("utf-16-le")
    return numbers(file_ms, file_ls), numbers(product_ms, product_ls), texts


def check_pe_identity(library):
    with open(library, "rb") as f:
        file_version, product_version, texts = version_resource(f.read())
    parts = [int(p) for p in args.version.split(".")]
    wanted = tuple((parts + [0, 0, 0, 0])[:4])
    check(file_version == wanted and product_version == wanted,
          "the DLL's version resource holds %s / %s, wanted %s" % (file_version, product_version, wanted))
    for key, value in (("FileVersion", args.version), ("ProductVersion", args.version),
                       ("OriginalFilename", library_name), ("ProductName", "RUrazeBusiness")):
        check(texts.get(key) == value, "the DLL's version resource says %s %r, wanted %r" % (key, texts.get(key), value))


def check_source_paths(debug_file):
    """The compile units and the line tables of the debug file name the
    project's sources relative to the tree, so gdb run from a checkout finds
    them without a substitute-path."""
    rc, out, err = run([args.objdump, "--dwarf=info", "--dwarf=rawline", debug_file])
    check(rc == 0, "objdump --dwarf=info,rawline %s: %s" % (debug_file, err))
    source = os.path.realpath(args.source)
    # objdump's own heading names the file it reads, which may lie in the tree.
    absolute = sorted({line.strip() for line in out.splitlines() if source in line and debug_file not in line})
    check(not absolute, "the debug file names %d paths of the build machine's tree, %s" % (len(absolute), absolute[:3]))
    names = re.findall(r"DW_AT_name\s*:\s*(?:\(indirect (?:line )?string, offset: 0x[0-9a-f]+\): )?(\S+)", out)
    own = [n for n in names if re.search(r"(^|/)business/RUrazeBusiness\.cpp$", n)]
    check(own and all(not os.path.isabs(n) for n in own), "the compile unit of RUrazeBusiness.cpp is named %s" % own)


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
                   "LogLibrary", "Visual C++" if library_name.endswith(".dll") else "compiler family",
                   # what StartPlugin is given, the script's name, the version, a check with the kit
                   "StartPlugin(\"Business_RUrazeApp\", \"tcp://127.0.0.1:", "Script_<application>.lua",
                   "FileVersion" if library_name.endswith(".dll") else "SONAME",
                   "ruraze.exe host" if library_name.endswith(".dll") else "ruraze host"]:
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
