#!/usr/bin/env bash
# scripts/format.sh --check and scripts/tidy.sh against stand-in tools: each
# fails, with a line that says why, when it cannot list its inputs or when
# its tool fails, tidy also on any finding; each passes when its tool passes
# (so that a failure below is the script's verdict, not a broken harness).
# The scripts run from a copy in a tree of their own, on a PATH that holds
# only the programs they need and the stand-ins of the case.
# Usage: check_scripts.sh REPOSITORY PYTHON   (PYTHON: the interpreter that
#        tidy.sh reads the compilation database with, as python3)
set -uo pipefail
repository="$1"
python="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

tree="$work/tree"
mkdir -p "$tree/scripts" "$tree/src" "$tree/db"
cp "$repository/scripts/format.sh" "$repository/scripts/tidy.sh" "$tree/scripts/"
printf 'int main() { return 0; }\n' >"$tree/src/main.cpp"
printf 'int other() { return 1; }\n' >"$tree/src/other.cpp"

# The real programs the scripts use, and none of git, clang-format or
# clang-tidy: a case that needs one brings its stand-in.
base="$work/base"
mkdir "$base"
for program in bash cat cut dirname env grep mktemp nproc rm sed sort wc xargs; do
  found="$(command -v "$program")" || { echo "check_scripts: $program not found" >&2; exit 1; }
  ln -s "$found" "$base/$program"
done
# The interpreter itself: a launcher in front of it (a version manager's
# shim) may need programs that this PATH leaves out.
interpreter="$("$python" -c 'import sys; print(sys.executable)')" \
  || { echo "check_scripts: $python does not run" >&2; exit 1; }
ln -s "$interpreter" "$base/python3"
bash_path="$(command -v bash)"

passed=0
failed=0
case_number=0
stand_ins=""

# Starts a case: a fresh folder for its stand-ins.
new_case() {
  case_number=$((case_number + 1))
  stand_ins="$work/case$case_number"
  mkdir "$stand_ins"
}

# stand_in NAME SCRIPT: a program NAME on the case's PATH that runs SCRIPT.
stand_in() {
  printf '#!%s\n%s\n' "$bash_path" "$2" >"$stand_ins/$1"
  chmod +x "$stand_ins/$1"
}

# expect WHAT STATUS TEXT COMMAND...: COMMAND, run on the case's PATH, exits
# with STATUS and prints TEXT (on stdout or stderr).
expect() {
  local what="$1" want_status="$2" want_text="$3" output status=0
  shift 3
  output="$(cd "$work" && PATH="$stand_ins:$base" JOBS=2 "$@" 2>&1)" || status=$?
  if [ "$status" -eq "$want_status" ] && [[ "$output" == *"$want_text"* ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED: %s\n  wanted exit %s and "%s", got exit %s:\n%s\n' \
      "$what" "$want_status" "$want_text" "$status" "$output"
  fi
}

format="$tree/scripts/format.sh"
lists_main='echo src/main.cpp'
formatted='exit 0'

new_case
stand_in clang-format "$formatted"
expect "format without git" 1 "format: git not found: cannot list the sources" "$format" --check

new_case
stand_in git 'echo "fatal: not a git repository" >&2; exit 128'
stand_in clang-format "$formatted"
expect "format when git fails" 1 "format: git ls-files failed" "$format" --check

new_case
stand_in git 'exit 0'
stand_in clang-format "$formatted"
expect "format when git lists nothing" 1 "format: git lists no .cpp or .h file" "$format" --check

new_case
stand_in git "$lists_main"
expect "format without clang-format" 1 "format: clang-format not found" "$format" --check

new_case
stand_in git "$lists_main"
stand_in clang-format 'echo "unable to read .clang-format" >&2; exit 2'
expect "format when clang-format fails" 1 "format: clang-format failed (exit 2)" "$format" --check

new_case
stand_in git "$lists_main"
stand_in clang-format 'echo "$3:1:5: error: code should be clang-formatted [-Wclang-format-violations]" >&2; exit 1'
expect "format when a file differs" 1 "format: differs from .clang-format: src/main.cpp" "$format" --check

new_case
stand_in git "$lists_main"
stand_in clang-format "$formatted"
expect "format when every file follows" 0 "format: every source follows .clang-format (1 files)" "$format" --check

new_case
stand_in git "$lists_main"
stand_in clang-format 'exit 1'
expect "format in place when clang-format fails" 1 "format: clang-format failed" "$format"

tidy="$tree/scripts/tidy.sh"
database="$tree/db/compile_commands.json"
entry() {
  printf '{"directory": "%s", "file": "%s", "command": "c++ -c %s"}' "$tree" "$1" "$1"
}
printf '[%s, %s]\n' "$(entry src/main.cpp)" "$(entry src/other.cpp)" >"$database"

new_case
stand_in clang-tidy 'exit 0'
expect "tidy without a compilation database" 1 "tidy: no compilation database at $tree/absent" \
  "$tidy" "$tree/absent"

new_case
expect "tidy without clang-tidy" 1 "tidy: clang-tidy not found" "$tidy" "$tree/db"

new_case
stand_in clang-tidy 'exit 0'
mkdir "$tree/empty"
echo '[]' >"$tree/empty/compile_commands.json"
expect "tidy on an empty compilation database" 1 "lists no project source: nothing to check" \
  "$tidy" "$tree/empty"

new_case
stand_in clang-tidy 'exit 0'
mkdir "$tree/outside"
printf '[%s]\n' "$(entry /usr/src/elsewhere.cpp)" >"$tree/outside/compile_commands.json"
expect "tidy names a source it leaves out" 1 "tidy: not checked, not a project source: /usr/src/elsewhere.cpp" \
  "$tidy" "$tree/outside"

new_case
stand_in clang-tidy 'exit 0'
mkdir "$tree/broken"
echo '[{"directory": ' >"$tree/broken/compile_commands.json"
expect "tidy on a broken compilation database" 1 "tidy: cannot read the sources of" "$tidy" "$tree/broken"

new_case
stand_in clang-tidy 'exit 0'
expect "tidy when clang-tidy finds nothing" 0 "tidy: clean (2 files)" "$tidy" "$tree/db"

new_case
stand_in clang-tidy 'for a; do source="$a"; done
case "$source" in *other.cpp) echo "$source:1:5: warning: a finding [some-check]" ;; esac'
expect "tidy on a warning" 1 "src/other.cpp:1:5: warning: a finding [some-check]" "$tidy" "$tree/db"
expect "tidy counts its findings" 1 "tidy: 1 findings" "$tidy" "$tree/db"

new_case
stand_in clang-tidy 'for a; do source="$a"; done
case "$source" in *other.cpp) echo "Stack dump:" >&2; exit 139 ;; esac'
expect "tidy when clang-tidy fails on one file" 1 "tidy: clang-tidy failed on $tree/src/other.cpp (exit 139)" \
  "$tidy" "$tree/db"

new_case
stand_in clang-tidy 'kill -SEGV $$'
expect "tidy when clang-tidy crashes" 1 "tidy: clang-tidy did not check every source" "$tidy" "$tree/db"

new_case
stand_in broken-tidy 'exit 1'
expect "tidy with CLANG_TIDY naming a failing binary" 1 "tidy: broken-tidy failed on" \
  env CLANG_TIDY=broken-tidy "$tidy" "$tree/db"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
