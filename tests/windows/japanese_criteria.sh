#!/bin/sh
# Japanese criteria typed in a Japanese console: the program gets them in the
# ANSI code page, 932, so a handle or keyword given as text (here UTF-8,
# turned into CP932 by wine under a ja_JP locale) selects like its Shift-JIS
# bytes do on Linux.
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
        echo "FAILED: kestorin.exe $* sample.log (status $status)"
        od -c "$scratch/err" | head -5
        failed=1
    else
        echo "ok: kestorin.exe $* sample.log"
    fi
}

expect 28,29 -d -m -u 山田     # a handle in a dated listing
expect 16,29 -d -k ＭＳＸ      # a full-width keyword
expect 9,10 -d -u ねこまんま大好き  # a handle of the full 16 bytes
exit $failed
