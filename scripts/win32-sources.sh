#!/usr/bin/env bash
# Lays out what the Windows cross build compiles or includes besides the
# project: jsoncpp, Lua and GoogleTest unpacked from Debian's source packages
# (with Debian's patches), and the header-only libraries (Asio, spdlog, fmt,
# CLI11) copied from the installed Debian packages into a folder of their own,
# so that the cross compiler never sees the host's /usr/include.
# Usage: scripts/win32-sources.sh [FOLDER]   (default: build/win32-sources)
# Idempotent: a package already unpacked is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root="${1:-build/win32-sources}"
mkdir -p "$root"
root="$(cd "$root" && pwd)"

fetch() { # source package, folder it unpacks to
  local package="$1" folder="$2"
  if [ -d "$root/$folder" ]; then return; fi
  echo "win32-sources: fetching the source package $package"
  local scratch
  scratch="$(mktemp -d "$root/.fetch.XXXXXX")"
  # apt-get downloads as the _apt user when it can write the folder; a
  # folder it cannot write is downloaded unsandboxed, with a warning.
  chmod 755 "$scratch"
  (cd "$scratch" && apt-get source -qq "$package" >/dev/null 2>&1) || {
    echo "win32-sources: 'apt-get source $package' failed; run scripts/setup.sh win32 first" >&2
    rm -rf "$scratch"; exit 1; }
  mv "$scratch/$folder" "$root/$folder"
  rm -rf "$scratch"
}
fetch libjsoncpp libjsoncpp-1.9.5
fetch lua5.3 lua5.3-5.3.6
fetch googletest googletest-1.12.1

include="$root/include"
if [ ! -f "$include/.complete" ]; then
  echo "win32-sources: staging the header-only libraries in $include"
  rm -rf "$include"
  mkdir -p "$include"
  cp -r /usr/include/asio /usr/include/asio.hpp /usr/include/spdlog /usr/include/fmt /usr/include/CLI "$include/"
  touch "$include/.complete"
fi
echo "win32-sources: ready in $root"
