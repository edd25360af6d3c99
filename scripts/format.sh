#!/usr/bin/env bash
# Formats the project's C++ sources with .clang-format, or checks them.
# Usage: scripts/format.sh           format every tracked .cpp and .h in place
#        scripts/format.sh --check   change nothing; name each file that
#                                    differs from .clang-format, exit 1 if any
# CLANG_FORMAT names the formatter (default: clang-format).
# A check that cannot list its sources, or whose formatter fails, exits 1: a
# check that ran on nothing must never report the tree as formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter="${CLANG_FORMAT:-clang-format}"

fail() {
  echo "format: $*" >&2
  exit 1
}

command -v git >/dev/null 2>&1 || fail "git not found: cannot list the sources"
command -v "$formatter" >/dev/null 2>&1 || fail "$formatter not found"
# Listed into a variable first: a command's failure inside a process
# substitution would not stop the script.
listed="$(git ls-files -- '*.cpp' '*.h')" || fail "git ls-files failed: cannot list the sources"
[ -n "$listed" ] || fail "git lists no .cpp or .h file: nothing to check"
mapfile -t sources <<<"$listed"

if [ "${1:-}" != "--check" ]; then
  "$formatter" -i "${sources[@]}" || fail "$formatter failed; some sources may be formatted, others not"
  exit 0
fi

report="$(mktemp)"
trap 'rm -f "$report"' EXIT
status=0
"$formatter" --dry-run --Werror "${sources[@]}" 2>"$report" || status=$?
if [ $status -eq 0 ]; then
  echo "format: every source follows .clang-format (${#sources[@]} files)"
  exit 0
fi
differing="$(grep -E ': (warning|error): .*\[-Wclang-format-violations\]' "$report" | cut -d: -f1 | sort -u || true)"
if [ -z "$differing" ]; then
  cat "$report" >&2
  fail "$formatter failed (exit $status) without naming a file that differs"
fi
sed 's/^/format: differs from .clang-format: /' <<<"$differing"
fail "run scripts/format.sh to format them"
