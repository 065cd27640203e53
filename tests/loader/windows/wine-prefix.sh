#!/usr/bin/env bash
# Makes the Wine prefix of the DvLoader.dll tests (one prefix for x86 and x64), headless and with only what the
# host programs need: no display, no menu entries or file associations, no .NET or HTML engine, no web browser
# registration. A prefix that is already complete is kept.
#   wine-prefix.sh PREFIX WINE64 WINESERVER
set -euo pipefail
prefix=$1 wine64=$2 wineserver=$3
[ -f "$prefix/.dv-complete" ] && exit 0
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
# iexplore.exe: its registration is a minute of emulated work for the 32-bit half where 32-bit programs run under
# emulation, and nothing here shows a web page.
export WINEPREFIX=$prefix WINEDEBUG=-all WINESERVER=$wineserver
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d;iexplore.exe=d'
unset DISPLAY WAYLAND_DISPLAY
# Where qemu-user runs the 32-bit half, its guest gets the 3 GiB address space a 32-bit Wine expects (without it Wine
# may find its fixed addresses taken: "failed to map the shared user data"). Other systems ignore the variable.
export QEMU_RESERVED_VA=0xc0000000
"$wine64" wineboot -i
"$wineserver" -w
touch "$prefix/.dv-complete"
