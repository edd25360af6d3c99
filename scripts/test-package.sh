#!/usr/bin/env bash
# Makes the package a platform installs (scripts/package.sh) and tests it as
# its team would use it: the folder and the zip are checked (stripped library,
# debug file found through the debug link, conf folder, INSTALL.txt), then the
# zip is unpacked, laid out in a host folder as INSTALL.txt says, and the
# demo's meeting-room day is played against the library taken from it: for
# win32 under Wine, by the Windows `ruraze host`, for linux by the Linux one.
# Usage: scripts/test-package.sh [linux|win32]...   (default: both; JOBS=N limits the build)
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(linux win32); fi
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# The demo's router and scripted peers are the Linux tool's in every case.
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target ruraze
linux_tool="$(cat build/default/package/tool.txt)"

wine_ready=0
start_wine() {
  if [ $wine_ready -eq 1 ]; then return; fi
  export RURAZE_WINEPREFIX="${RURAZE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ruraze-wine}"
  export WINEPREFIX="$RURAZE_WINEPREFIX" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot --init >/dev/null 2>&1 || true
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  wine_ready=1
}

test_package() { # target
  local target="$1" preset objdump
  case "$target" in
    linux) preset=default objdump=objdump ;;
    win32) preset=win32 objdump=i686-w64-mingw32-objdump ;;
    *) echo "test-package: unknown target '$target' (expected linux or win32)" >&2; exit 2 ;;
  esac
  echo "== the $target package"
  bash scripts/package.sh "$target"
  local name version folder built
  name="$(cat "build/$preset/package/name.txt")"
  built="$(cat "build/$preset/package/library.txt")"
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "build/$preset/CMakeCache.txt")"
  folder="$PWD/dist/$name"
  python3 tests/e2e/package/package_check.py --objdump "$objdump" --built "$built" --source "$PWD" \
    --version "$version" "$folder" --zip "$folder.zip"

  # A host folder as a platform team lays it out from the zip: the host's
  # executable (and on Windows its LogLibrary.dll) with the package's conf
  # beside it; on Windows the DLL beside them too, on Linux the library stays
  # where it was unpacked, since the host loads it by its path.
  local host_dir="$PWD/build/$preset/package-host" unpacked="$PWD/build/$preset/package-unpacked"
  rm -rf "$host_dir" "$unpacked"
  mkdir -p "$host_dir" "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$folder.zip")
  cp -r "$unpacked/$name/conf" "$host_dir/conf"
  local host_command library out="$PWD/out/package-$target"
  if [ "$target" = win32 ]; then
    cmake --build --preset win32 -j "$jobs" --target ruraze LogLibrary
    cp "$(cat build/win32/package/tool.txt)" "$(cat build/win32/package/loglibrary.txt)" "$host_dir/"
    cp "$unpacked/$name/RUrazeBusiness.dll" "$unpacked/$name/RUrazeBusiness.dll.debug" "$host_dir/"
    library="$host_dir/RUrazeBusiness.dll"
    start_wine
    host_command="$PWD/scripts/wine-run $host_dir/ruraze.exe host $library"
  else
    cp "$linux_tool" "$host_dir/ruraze"
    library="$unpacked/$name/libRUrazeBusiness.so"
    host_command="$host_dir/ruraze host $library"
  fi
  echo "== the meeting-room day against $library"
  "$linux_tool" demo --quiet --out "$out" \
    --host-command "$host_command --name {name} --router {router} --log-file {log} --log-level info --no-stderr-log"
  if grep -q "conf directority not exists" "$out/plugin.log" || ! grep -q "Notify monitor thread exit." "$out/plugin.log"; then
    echo "test-package: the packaged plug-in did not run with the package's conf folder beside $host_dir" >&2
    exit 1
  fi
  echo "test-package: the $target package passed ($folder.zip)"
}

for target in "${targets[@]}"; do
  test_package "$target"
done
