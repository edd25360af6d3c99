#!/usr/bin/env bash
# The Windows build: installs mingw-w64 and Wine (scripts/setup.sh win32),
# builds RUrazeBusiness.dll and every test program for 32-bit Windows, runs
# the whole suite under Wine, then plays the demo's meeting-room day with the
# Linux development router against the DLL in the Windows `ruraze host`.
# Usage: scripts/test-win32.sh   (JOBS=N limits the build)
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
bash scripts/setup.sh win32
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake --preset win32
cmake --build --preset win32 -j "$jobs"

export RURAZE_WINEPREFIX="${RURAZE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ruraze-wine}"
export WINEPREFIX="$RURAZE_WINEPREFIX" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Make the prefix and start the wine server once, before tests start in
# parallel; its chatter is of no use here.
wineboot --init >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
test_jobs=$(( jobs > 8 ? jobs : 8 ))
ctest --preset win32 -j "$test_jobs" --timeout 180

echo "== the meeting-room day against RUrazeBusiness.dll under Wine"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target ruraze
win32="$PWD/build/win32/bin"
build/default/devkit/ruraze/ruraze demo --quiet --out out/demo-win32 \
  --host-command "$PWD/scripts/wine-run $win32/ruraze.exe host $win32/RUrazeBusiness.dll --name {name} --router {router} --log-file {log} --no-stderr-log"
echo "windows stage: $(( SECONDS - started )) s"
