#!/usr/bin/env bash
# Makes the Wine prefix of the DvLoader.dll tests (one prefix for x86 and x64), headless: no display, no menu
# entries, no .NET or HTML engine downloads. A prefix that is already complete is kept.
#   wine-prefix.sh PREFIX WINE64 WINESERVER
set -euo pipefail
prefix=$1 wine64=$2 wineserver=$3
[ -f "$prefix/.dv-complete" ] && exit 0
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d' WINESERVER=$wineserver
unset DISPLAY WAYLAND_DISPLAY
"$wine64" wineboot -i
"$wineserver" -w
touch "$prefix/.dv-complete"
