#!/usr/bin/env bash
# Runs the cmd transcripts of the manual pages under wine's cmd, as a reader
# of the ZIP's HTML pages would type them, and checks that each command
# prints what the page shows after it. A transcript is a display whose lines
# begin with the prompt "C:\kestorin\work>"; the lines up to the next
# prompt are the output (standard output and standard error together).
# Each display runs in a fresh copy of the sample files, with the folder of
# kestorin.exe on the PATH.
# Usage: cmd_transcripts.sh WINE KESTORIN_EXE EXAMPLES_DIR PAGE...
set -euo pipefail
wine=$1 exe=$2 examples=$3
shift 3
command -v mandoc >/dev/null || { echo "mandoc is not installed"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
WINEPATH=$("$wine" winepath -w "$(dirname "$exe")" 2>/dev/null | tr -d '\r')
export WINEPATH
prompt='C:\kestorin\work>'

failures=0 commands=0
check() {  # command, expected-output file
    commands=$((commands + 1))
    (cd "$scratch/work" && "$wine" cmd /c "$1" 2>&1) | sed 's/\r$//' |
        sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$scratch/actual" || true
    if cmp -s "$2" "$scratch/actual"; then
        echo "ok: $1"
    else
        echo "FAILED: $prompt$1"
        diff -u --label shown --label printed "$2" "$scratch/actual" || true
        failures=$((failures + 1))
    fi
}

for page in "$@"; do
    mandoc -Tutf8 "$page" | sed 's/.\x08//g' |
        awk -v prompt="$prompt" -f "$(dirname "$0")/../docs/displays.awk" >"$scratch/plan"
    command=""
    while IFS= read -r entry; do
        case $entry in
        B | C*)
            [ -n "$command" ] && check "$command" "$scratch/expected"
            command=""
            : >"$scratch/expected"
            if [ "$entry" = B ]; then
                rm -rf "$scratch/work"
                mkdir "$scratch/work"
                cp -R "$examples/." "$scratch/work/"
            else
                command=${entry#C}
            fi
            ;;
        O*) printf '%s\n' "${entry#O}" >>"$scratch/expected" ;;
        esac
    done <"$scratch/plan"
    [ -n "$command" ] && check "$command" "$scratch/expected"
done
if [ "$commands" -eq 0 ]; then
    echo "no cmd transcript found"
    exit 1
fi
echo "$commands commands, $failures failed"
[ "$failures" -eq 0 ]
