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

# The tests run through scripts/wine-run; the prefix they share is set up
# here in the same environment.
source scripts/wine-env.sh
# Make the prefix and start the wine server once, before tests start in
# parallel; its chatter is of no use here.
wineboot --init >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
test_jobs=$(( jobs > 8 ? jobs : 8 ))
ctest --preset win32 -j "$test_jobs" --timeout 180

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target ruraze
# The plug-in looks for its "conf" folder beside the host executable. The
# test programs share build/win32/bin and must find none there, so the demo's
# host runs from a folder of its own, with the demo's conf beside it.
win32="$PWD/build/win32/bin"
# The day is played twice: with the GNU-built logging library, and with the
# Visual C++-ABI one (which hands its records on to the GNU one, copied beside
# it as LogLibraryGnu.dll).
for abi in gnu msvc; do
  host_dir="$PWD/build/win32/demo-host-$abi"
  rm -rf "$host_dir"
  mkdir -p "$host_dir"
  cp "$win32/ruraze.exe" "$win32/RUrazeBusiness.dll" "$host_dir/"
  if [ "$abi" = gnu ]; then
    cp "$win32/LogLibrary.dll" "$host_dir/"
  else
    cp "$PWD/build/win32/bin-msvc/LogLibrary.dll" "$PWD/build/win32/bin-msvc/LogLibraryGnu.dll" "$host_dir/"
  fi
  cp -r devkit/demo/conf "$host_dir/conf"
  echo "== the meeting-room day against RUrazeBusiness.dll under Wine, $abi logging library"
  build/default/devkit/ruraze/ruraze demo --quiet --out "out/demo-win32-$abi" \
    --host-command "$PWD/scripts/wine-run $host_dir/ruraze.exe host $host_dir/RUrazeBusiness.dll --name {name} --router {router} --log-file {log} --log-level info --no-stderr-log"
  if grep -q "conf directority not exists" "out/demo-win32-$abi/plugin.log"; then
    echo "the plug-in under Wine found no conf folder beside $host_dir/ruraze.exe" >&2
    exit 1
  fi
  # The plug-in's own lines are in the log, whichever library wrote them.
  if ! grep -q "RUrazeAppBusinessPlugin" "out/demo-win32-$abi/plugin.log"; then
    echo "the plug-in wrote no line through the $abi logging library" >&2
    exit 1
  fi
done
echo "windows stage: $(( SECONDS - started )) s"
