#!/usr/bin/env bash
# Makes the package a platform installs: builds the plug-in library for the
# target and lays out dist/RUrazeBusiness-<version>-<target>/ with
# `cmake --install --component platform` (the library stripped, its debug
# file behind a debug link, an example conf folder, INSTALL.txt), then zips
# that folder into dist/RUrazeBusiness-<version>-<target>.zip. The version is
# the CMake project's.
# Usage: scripts/package.sh [linux|win32]   (default linux; JOBS=N limits the build)
# Prints the folder's and the zip's paths on its last two lines.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:-linux}"
case "$target" in
  linux) preset=default; bash scripts/setup.sh ;;
  win32) preset=win32; bash scripts/setup.sh win32 ;;
  *) echo "package: unknown target '$target' (expected linux or win32)" >&2; exit 2 ;;
esac
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target RUrazeBusiness

build="build/$preset"
name="$(cat "$build/package/name.txt")"
mkdir -p dist
folder="$PWD/dist/$name"
rm -rf "$folder" "$folder.zip"
cmake --install "$build" --component platform --prefix "$folder"
(cd dist && cmake -E tar cf "$name.zip" --format=zip "$name")
echo "package: $folder"
echo "package: $folder.zip"
