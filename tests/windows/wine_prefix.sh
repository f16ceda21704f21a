#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests share for one test run, afresh:
#   wine_prefix.sh make PREFIX FLOPPY   create it, with drive X: a floppy at FLOPPY
#   wine_prefix.sh stop PREFIX          end the prefix's wineserver after the run
# No display is used: the tests run console programs only, and the Mono and
# Gecko installers (which would want a window) are switched off.
set -euo pipefail
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
action=$1 prefix=$2
export WINEPREFIX=$prefix
case $action in
  make)
    floppy=$3
    rm -rf "$prefix" "$floppy"
    mkdir -p "$prefix" "$floppy"
    # Wine reads the label once, when the drive appears; the tests find it
    # so and leave it so.
    echo QVDISK1 >"$floppy/.windows-label"
    wineboot --init </dev/null
    # Wine reads a drive's type from here and its label from .windows-label
    # in the drive's root; the drive list is read when the wineserver starts,
    # so it is stopped once the drive is in place.
    wine reg add 'HKLM\Software\Wine\Drives' /v x: /d floppy /f </dev/null >/dev/null
    ln -sfn "$floppy" "$prefix/dosdevices/x:"
    wineserver --kill
    wineserver --wait
    ;;
  stop)
    wineserver --kill || true
    ;;
esac
