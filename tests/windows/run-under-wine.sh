#!/usr/bin/env bash
# Runs the test suite of a Windows build under wine, headless, as on a
# Japanese Windows system (ANSI code page 932).
# Usage: tests/windows/run-under-wine.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
build=$(cd "${1:?usage: run-under-wine.sh BUILD_DIR [ctest arguments...]}" && pwd)
shift

export WINEDEBUG=-all
# Without the debugger a crashing program ends with its exception code; with
# it, some crashes end with status 0 and would pass.
export WINEDLLOVERRIDES=winedbg.exe=d
export WINEARCH=win64
export WINEPREFIX=$build/wine-prefix

# Wine takes its code page from the Unix locale: ja_JP gives 932.
locales=$build/locales
if [ ! -d "$locales/ja_JP.UTF-8" ]; then
  mkdir -p "$locales"
  localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8"
fi
japanese=(env LOCPATH="$locales" LC_ALL=ja_JP.UTF-8)

# One server for the whole run, started with its streams away from ctest's:
# an on-demand one would hold ctest's pipe open and start anew for many a test.
mkdir -p "$WINEPREFIX"
"${japanese[@]}" wineserver -p >"$build/wineserver.log" 2>&1 </dev/null
stop_server() {
  wineserver -k || true
  wineserver -w || true
}
trap stop_server EXIT
# Then a fresh prefix of the build's own (its first start talks on standard
# error), and wine's own background processes, which keep the streams they
# were started with.
"${japanese[@]}" wineboot -i >"$build/wineboot.log" 2>&1 </dev/null

"${japanese[@]}" ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
