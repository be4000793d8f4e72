#!/bin/sh
# Japanese criteria typed in a console: Windows hands them to the program in
# UTF-16 whatever its code page, so a handle or keyword given as text (here
# UTF-8 from the shell, turned into UTF-16 by wine) selects what its
# Shift-JIS bytes select on Linux, on an English system as on a Japanese one.
# Usage: japanese_criteria.sh WINE KESTORIN_EXE EXAMPLES_DIR
set -u
wine=$1 exe=$2
cd "$3" || exit 1
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
failed=0

# expect LINES ARGS...: the sample's lines LINES (sed's n,m) on standard
# output, nothing on standard error, status 0.
expect() {
    lines=$1
    shift
    sed -n "${lines}p" sample.log >"$scratch/want"
    "$wine" "$exe" "$@" sample.log >"$scratch/out" 2>"$scratch/err"
    status=$?
    if [ $status -ne 0 ] || [ -s "$scratch/err" ] || ! cmp -s "$scratch/want" "$scratch/out"; then
        echo "FAILED: kestorin.exe $* sample.log (status $status, locale ${LC_ALL:-unset})"
        od -c "$scratch/err" | head -5
        failed=1
    else
        echo "ok: kestorin.exe $* sample.log"
    fi
}

expect 28,29 -d -m -u 山田     # a handle in a dated listing
expect 16,29 -d -k ＭＳＸ      # a full-width keyword
expect 9,10 -d -u ねこまんま大好き  # a handle of the full 16 bytes
expect 11,15 -d -u ゲスト      # katakana, which a best-fit mapping would lose
exit $failed
