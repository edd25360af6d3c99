"""Reading callgrind's output: totals, functions, short names."""

import os
import re
import subprocess


def _without_parameters(text):
    out, depth, i = [], 0, 0
    while i < len(text):
        if text.startswith("operator()", i) and depth == 0:
            out.append("operator()")
            i += len("operator()")
            continue
        c = text[i]
        if c == "(":
            depth += 1
            if depth == 1:
                out.append("()")
        elif c == ")":
            depth -= 1
        elif depth == 0:
            out.append(c)
        i += 1
    return "".join(out).strip()


def short_name(text):
    """callgrind_annotate's "file:function [object]" as "function (object)",
    without parameter lists."""
    text = re.sub(r"^(\?\?\?|[^\s:()]+):(?!:)", "", text.strip())
    obj = ""
    found = re.search(r"\s\[([^\]]+)\]$", text)
    if found:
        obj = os.path.basename(found.group(1))
        text = text[:found.start()]
    name = _without_parameters(text)
    name = re.sub(r"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
                  "std::string", name)
    if len(name) > 110:
        name = name[:107] + "..."
    return f"{name} ({obj})" if obj else name


def total(path):
    """All instructions of a callgrind output file ("summary" stays 0 when
    instrumentation was switched on late; "totals" has them then)."""
    found = 0
    with open(path) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                found = max(found, int(line.split()[1]))
    return found


def functions(path, inclusive):
    """{function: instructions} from one callgrind output file."""
    report = subprocess.run(["callgrind_annotate", "--threshold=100", "--inclusive=" + inclusive, path],
                            capture_output=True, text=True)
    result = {}
    for line in report.stdout.splitlines():
        found = re.match(r"\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+(.*)", line)
        if found and "PROGRAM TOTALS" not in line:
            name = short_name(found.group(2))
            result[name] = result.get(name, 0) + int(found.group(1).replace(",", ""))
    return result


def json_floor_instructions(tools, folder, count=3000):
    """Instructions of one bare jsoncpp request->answer, under callgrind:
    a run of `count` answers less a run of none."""
    totals = []
    for n in (0, count):
        out_file = os.path.join(folder, f"floor-{n}.callgrind")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", tools.json_floor,
                        "--loop", str(n)], capture_output=True, timeout=600, check=True)
        totals.append(total(out_file))
    return (totals[1] - totals[0]) / count
