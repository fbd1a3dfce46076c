#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, headless and quiet:
#   tools/wine-run.sh PREFIX_FOLDER PROGRAM.exe [ARGUMENT...]
# PREFIX_FOLDER is the Wine prefix (the simulated C: drive and registry), made on first use; the
# Windows build keeps its own inside its build folder. The program's exit status is this
# script's. No window opens: there is no display, and the Mono and Gecko installers that a new
# prefix would offer are switched off.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX_FOLDER PROGRAM.exe [ARGUMENT...]" >&2
    exit 2
fi
prefix=$1
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

wine=$(command -v wine || true)
if [ -z "$wine" ]; then
    echo "$0: Wine is not installed (apt-get install wine wine64)" >&2
    exit 127
fi

# The first program to find no prefix makes it, while the others wait for it.
mkdir -p "$(dirname "$prefix")"
if [ ! -f "$prefix/system.reg" ]; then
    (
        flock 9
        if [ ! -f "$prefix/system.reg" ]; then
            "$wine" wineboot --init > /dev/null 2>&1 || true
            wineserver -w 2> /dev/null || true
        fi
    ) 9> "$prefix.lock"
fi
exec "$wine" "$@"
