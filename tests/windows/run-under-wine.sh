#!/usr/bin/env bash
# Runs the test suite of a Windows build under wine, headless, twice: as on a
# Japanese Windows system (ANSI code page 932) and as on an English one
# (code page 1252). The program takes its command line and names in UTF-16,
# so both runs must give the same answers. The tests run once for each
# variant of the vector code (named TEST/variant) look at no code page and
# start no program: the first run has them all, the second leaves them out.
# Usage: tests/windows/run-under-wine.sh BUILD_DIR [ctest arguments...]
set -euo pipefail
build=$(cd "${1:?usage: run-under-wine.sh BUILD_DIR [ctest arguments...]}" && pwd)
shift

export WINEDEBUG=-all
# Without the debugger a crashing program ends with its exception code; with
# it, some crashes end with status 0 and would pass.
export WINEDLLOVERRIDES=winedbg.exe=d
export WINEARCH=win64

# Wine takes its code pages from the Unix locale of each run (ja_JP: 932,
# en_US: 1252). The locale must really exist, or wine cuts every argument to
# 7 bits, so both are made in the build folder.
locales=$build/locales
for locale in ja_JP en_US; do
  [ -d "$locales/$locale.UTF-8" ] || { mkdir -p "$locales" && localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8"; }
done

server_running=()
stop_servers() {
  for prefix in "${server_running[@]}"; do
    WINEPREFIX=$prefix wineserver -k || true
    WINEPREFIX=$prefix wineserver -w || true
  done
}
trap stop_servers EXIT

# A limit on each entry, so that a hang fails in minutes, not after ctest's
# default 1,500 s. Many wine programs at once make the slowest entries (the
# model test and the display-turning lines in each variant) last about as
# long as the whole first run, 430 to 470 s on a busy machine; the limit
# leaves them more than twice that.
timeout=1200

status=0
for locale in ja_JP en_US; do
  # A prefix of its own for each locale: wine rewrites a prefix's code page
  # when it is run under another.
  prefix=$build/wine-prefix-$locale
  run=(env LOCPATH="$locales" LC_ALL="$locale.UTF-8" WINEPREFIX="$prefix")
  mkdir -p "$prefix"
  # One server for the whole run, started with its streams away from ctest's:
  # an on-demand one would hold ctest's pipe open and start anew for many a
  # test. Then the prefix's first start, which talks on standard error.
  "${run[@]}" wineserver -p >"$build/wineserver-$locale.log" 2>&1 </dev/null
  server_running+=("$prefix")
  "${run[@]}" wineboot -i >"$build/wineboot-$locale.log" 2>&1 </dev/null
  echo "== the Windows suite under wine, $locale ($("${run[@]}" sh -c 'echo $LC_ALL'))"
  only_first=()
  [ "$locale" = ja_JP ] || only_first=(--exclude-regex '/[a-z0-9_]+$')
  "${run[@]}" ctest --test-dir "$build" --output-on-failure -j"$((3 * $(nproc)))" --timeout "$timeout" \
    "${only_first[@]}" "$@" || status=1
done
exit $status
