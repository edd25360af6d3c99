#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# over its seed corpus. Usage: scripts/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
bash scripts/setup.sh
cmake --preset fuzz
targets=()
for part in fuzz/*.cmake; do targets+=("fuzz_$(basename "$part" .cmake)"); done
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="fuzz/corpus/${name#fuzz_}"
  work="build/fuzz/corpus-work/$name"
  mkdir -p "$work"
  echo "-- $name for ${seconds}s"
  if ! "$target" -artifact_prefix="build/fuzz/$name-" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "$work" "$corpus" \
       > "build/fuzz/$name.log" 2>&1; then
    echo "$name FAILED"; tail -n 40 "build/fuzz/$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "build/fuzz/$name.log" | tail -n 2 || true
  fi
done
exit $status
