#!/usr/bin/env bash
# Runs clang-tidy with the repository's checks (.clang-tidy) over every
# project source in a compilation database, several files at a time.
# Usage: scripts/tidy.sh             set up and configure the default preset,
#                                    then check build/default's sources
#        scripts/tidy.sh BUILD_DIR   check BUILD_DIR's compile_commands.json
#                                    as it stands
# The default preset compiles neither fuzz/ (the fuzz preset's) nor
# os/win32/ (the cross build's), so a run without BUILD_DIR checks neither.
# JOBS=N runs N clang-tidy processes at once (default: the processors);
# CLANG_TIDY names the binary (default: clang-tidy).
# Exits 1 on any warning or error, on a clang-tidy that fails, and when no
# source can be listed: a run that checked nothing must never report clean.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
tidy="${CLANG_TIDY:-clang-tidy}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

fail() {
  echo "tidy: $*" >&2
  exit 1
}

if [ $# -eq 0 ]; then
  bash scripts/setup.sh
  cmake --preset default >/dev/null
  build="build/default"
else
  build="$1"
fi
database="$build/compile_commands.json"
[ -f "$database" ] || fail "no compilation database at $database"
command -v "$tidy" >/dev/null 2>&1 || fail "$tidy not found"
command -v python3 >/dev/null 2>&1 || fail "python3 not found: cannot read $database"

# Every source of the database inside the tree and outside the build
# folders: generated files are not the project's to fix. Each entry left out
# is named, so that no source is skipped unseen. Listed into a variable
# first: a failure inside a process substitution would not stop the script.
listed="$(python3 - "$database" "$root" <<'LIST'
import json, os, sys
database, root = sys.argv[1], sys.argv[2]
with open(database) as f:
    entries = json.load(f)
seen = set()
for entry in entries:
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path in seen:
        continue
    seen.add(path)
    inside = os.path.relpath(path, root)
    if inside.startswith("..") or inside.split(os.sep)[0] == "build":
        print("tidy: not checked, not a project source: " + path, file=sys.stderr)
        continue
    print(path)
LIST
)" || fail "cannot read the sources of $database"
[ -n "$listed" ] || fail "$database lists no project source: nothing to check"
mapfile -t sources <<<"$listed"

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
# One output file per source, so that the output of parallel runs never
# interleaves; a ".failed" file holds the exit status of a run that failed.
check_one() {
  local index="$1" source="$2" status=0
  "$RURAZE_TIDY" -p "$RURAZE_TIDY_BUILD" --quiet --use-color=false "$source" \
    >"$RURAZE_TIDY_RESULTS/$index.out" 2>&1 || status=$?
  [ $status -eq 0 ] || echo "$status" >"$RURAZE_TIDY_RESULTS/$index.failed"
}
export -f check_one
export RURAZE_TIDY="$tidy" RURAZE_TIDY_BUILD="$build" RURAZE_TIDY_RESULTS="$results"
echo "tidy: checking ${#sources[@]} files, $jobs at a time"
for index in "${!sources[@]}"; do
  printf '%s\0%s\0' "$index" "${sources[$index]}"
done | xargs -0 -n 2 -P "$jobs" bash -c 'check_one "$@"' check_one \
  || fail "the parallel runs of $tidy did not all complete"

failed=0
for index in "${!sources[@]}"; do
  source="${sources[$index]}"
  if [ ! -f "$results/$index.out" ]; then
    echo "tidy: $source was not checked" >&2
    failed=1
  elif [ -f "$results/$index.failed" ]; then
    echo "tidy: $tidy failed on $source (exit $(cat "$results/$index.failed")):" >&2
    cat "$results/$index.out" >&2
    failed=1
  fi
done
findings="$(cat "$results"/*.out | grep -E '(warning|error): ' | sort -u || true)"
if [ -n "$findings" ]; then
  echo "$findings"
  fail "$(wc -l <<<"$findings") findings; fix them or state why in a NOLINT comment"
fi
[ $failed -eq 0 ] || fail "$tidy did not check every source"
echo "tidy: clean (${#sources[@]} files)"
