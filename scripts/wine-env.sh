# shellcheck shell=bash
# The Wine environment every Windows program of the project runs in, read by
# scripts/wine-run and scripts/test-win32.sh (source it; it runs nothing).
# The prefix is RURAZE_WINEPREFIX (default $XDG_CACHE_HOME/ruraze-wine, or
# ~/.cache/ruraze-wine when XDG_CACHE_HOME is not set), a 32-bit
# one: the DLL and the test programs are i686. Wine's own chatter is off
# unless WINEDEBUG is set.
export RURAZE_WINEPREFIX="${RURAZE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/ruraze-wine}"
export WINEPREFIX="$RURAZE_WINEPREFIX"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
