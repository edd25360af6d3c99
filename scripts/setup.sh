#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the developer kit need.
# Idempotent: packages already present are left alone. Uses apt-get as root,
# sudo otherwise; nothing comes from any other source.
# Usage: scripts/setup.sh          the Linux build, tests and developer kit
#        scripts/setup.sh win32    also the Windows cross build: mingw-w64,
#                                  Wine (i386) and the source packages of the
#                                  libraries built for Windows
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config
  libjsoncpp-dev liblua5.3-dev libasio-dev libspdlog-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  clang libclang-rt-14-dev clang-tidy clang-format
  python3
)
win32=0
case "${1:-}" in
  "") ;;
  win32) win32=1 ;;
  *) echo "setup: unknown target '$1' (expected nothing or win32)" >&2; exit 2 ;;
esac
if [ $win32 -eq 1 ]; then
  # binutils for objdump -p, which the artifact test reads; dpkg-dev unpacks
  # the source packages.
  # clang (above), lld and llvm (llvm-dlltool) build the tests' Visual
  # C++-ABI logging library.
  packages+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
             mingw-w64-i686-dev wine wine32:i386 dpkg-dev lld llvm)
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Set when apt's lists must be read again (a new architecture or source).
lists_stale=0

if [ $win32 -eq 1 ]; then
  # Wine's 32-bit side comes from the i386 architecture, and the libraries
  # built for Windows from Debian's source packages (deb-src).
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup: adding the i386 architecture for Wine"
    "${as_root[@]}" dpkg --add-architecture i386
    lists_stale=1
  fi
  # The deb-src twins of the machine's own Debian entries, whatever mirror
  # they name (scripts/deb-src.sh); a file of its own, rewritten only when
  # the machine's entries change.
  deb_src_change="$("${as_root[@]}" bash scripts/deb-src.sh --write /etc/apt)"
  if [ -n "$deb_src_change" ]; then
    echo "setup: Debian's source packages for the Windows build: $deb_src_change"
    lists_stale=1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ] || [ $lists_stale -eq 1 ]; then
  "${as_root[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
else
  echo "setup: installing ${missing[*]}"
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ $win32 -eq 1 ]; then
  bash scripts/win32-sources.sh
fi
