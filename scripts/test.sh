#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: scripts/test.sh [preset]   (default, asan or tsan; default: default)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/setup.sh
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
# Most tests spend their time waiting on sockets and timers, not computing,
# so running at least 8 at once finishes sooner even on fewer cores.
test_jobs=$(( jobs > 8 ? jobs : 8 ))
ctest --preset "$preset" -j "$test_jobs"
