#!/bin/sh
# wine_run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under wine in
# the wine prefix PREFIX, quietly. The Windows preset's emulator
# (CMAKE_CROSSCOMPILING_EMULATOR): CTest runs every test through it.
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
# Wine names files in the locale's charset: UTF-8, whatever the caller's.
export LC_ALL=C.UTF-8
# The 64-bit loader itself: Debian's `wine` wrapper looks for a 32-bit
# wine first and says so on stderr for every run.
for loader in /usr/lib/wine/wine64 /usr/lib/x86_64-linux-gnu/wine/wine64; do
  [ -x "$loader" ] && exec "$loader" "$@"
done
exec wine "$@"
