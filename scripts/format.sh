#!/usr/bin/env bash
# Formats the project's C++ sources with .clang-format, or checks them.
# Usage: scripts/format.sh           format every tracked .cpp and .h in place
#        scripts/format.sh --check   change nothing; name each file that
#                                    differs from .clang-format, exit 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  if ! clang-format --dry-run --Werror "${sources[@]}" 2>/tmp/ruraze-format.$$; then
    grep -E ': (warning|error): ' /tmp/ruraze-format.$$ | cut -d: -f1 | sort -u | sed 's/^/format: differs from .clang-format: /'
    rm -f /tmp/ruraze-format.$$
    echo "format: run scripts/format.sh to format them" >&2
    exit 1
  fi
  rm -f /tmp/ruraze-format.$$
  echo "format: every source follows .clang-format"
else
  clang-format -i "${sources[@]}"
fi
