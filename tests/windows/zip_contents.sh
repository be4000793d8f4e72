#!/bin/sh
# The Windows ZIP holds what a Windows user needs to follow the README
# without Linux: the program, both READMEs, the licence, the manual page to
# read and the sample files.
# Usage: zip_contents.sh ZIP
set -eu
zip=$1
top=$(basename "$zip" .zip)
listing=$(unzip -Z1 "$zip" | sort)
failed=0
for file in bin/kestorin.exe README.md README.ja.md LICENSE kestorin.1.html \
    examples/sample.log examples/sample.opt examples/sample-utf8.opt \
    examples/1996-03/03-09.log examples/1996-03/03-16.log examples/1996-03/03-23.log; do
    if ! printf '%s\n' "$listing" | grep -qx "$top/$file"; then
        echo "FAILED: $zip lacks $top/$file"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "$zip holds the program, the READMEs, the licence, the manual page and the samples"
exit $failed
