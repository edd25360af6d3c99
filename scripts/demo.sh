#!/usr/bin/env bash
# The main job in one command: installs what is missing, builds the default
# preset's `ruraze` tool and the plug-in, and plays a meeting room's day with
# the real plug-in and scripted peers.
# Usage: scripts/demo.sh [OUTPUT_FOLDER]   (default: out/demo; JOBS=N limits the build)
# Writes OUTPUT_FOLDER/trace.jsonl, sequence.svg, plugin.log and router.log;
# exits with the demo's status (0 when every expected message was seen).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-out/demo}"
bash scripts/setup.sh
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target ruraze
exec build/default/devkit/ruraze/ruraze demo --out "$out"
