#!/usr/bin/env bash
# Runs the terminal transcripts of a document and checks that every command
# prints exactly what the document shows after it, so the documented recipes
# cannot drift away from the program.
#
#   transcripts.sh BIN_DIR EXAMPLES_DIR FORMAT FILE
#
# FORMAT is markdown (the ```console blocks of FILE), mandoc or man (FILE is
# a manual page, rendered the way a reader sees it, and its displays that hold
# "$ " lines are the transcripts). In a transcript a line "$ command" is a
# command and the lines up to the next command are its output: standard
# output and standard error together, as a terminal shows them, with CR LF
# shown as a line end. Each transcript runs in a fresh copy of the sample
# files of EXAMPLES_DIR with BIN_DIR first on PATH, once under sh and once
# under bash.
# Exits 77 (skipped) when the renderer is not installed, unless
# KESTORIN_REQUIRE_ALL_TESTS is set.
set -euo pipefail

bin_dir=$(cd "$1" && pwd) examples=$2 format=$3 file=$4
export PATH="$bin_dir:$PATH" LC_ALL=C.UTF-8

need() {
    command -v "$1" >/dev/null && return
    echo "$1 is not installed"
    [ -n "${KESTORIN_REQUIRE_ALL_TESTS:-}" ] && exit 1
    exit 77
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The transcripts as a plan: "B" starts one, "C..." is a command, "O..." a
# line of its output.
case $format in
markdown)
    awk '
        /^```console$/ { inside = 1; print "B"; next }
        /^```/ { inside = 0; next }
        inside && /^\$ / { print "C" substr($0, 3); next }
        inside { print "O" $0 }
    ' "$file" >"$scratch/plan"
    ;;
mandoc | man)
    if [ "$format" = mandoc ]; then
        need mandoc
        mandoc -Tutf8 "$file" >"$scratch/page"
    else
        need man
        MANWIDTH=200 MANPAGER=cat PAGER=cat man -l "$file" >"$scratch/page"
    fi
    # Drop the overstriking of bold and underlined text.
    sed 's/.\x08//g' "$scratch/page" | awk -v prompt='$ ' -f "$(dirname "$0")/displays.awk" >"$scratch/plan"
    ;;
*)
    echo "unknown format $format" >&2
    exit 2
    ;;
esac

commands=$(grep -c '^C' "$scratch/plan" || true)
if [ "$commands" -eq 0 ]; then
    echo "no transcript found in $file"
    exit 1
fi

failures=0
check() {  # shell, command, expected-output file
    local shell=$1 command=$2 expected=$3
    (cd "$scratch/work" && "$shell" -c "$command" 2>&1) | sed 's/\r$//' >"$scratch/actual" || true
    if [ "$format" != markdown ]; then
        # The page cannot show trailing blank lines either.
        sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$scratch/actual" >"$scratch/trimmed"
        mv "$scratch/trimmed" "$scratch/actual"
    fi
    if [ "$format" = man ]; then
        # groff renders the ideographic space U+3000 as two spaces.
        sed -i 's/\xe3\x80\x80/  /g' "$scratch/actual"
    fi
    if ! cmp -s "$expected" "$scratch/actual"; then
        echo "FAILED under $shell: \$ $command"
        diff -u --label shown --label printed "$expected" "$scratch/actual" || true
        failures=$((failures + 1))
    fi
}

for shell in sh bash; do
    command=""
    : >"$scratch/expected"
    while IFS= read -r entry; do
        case $entry in
        B | C*)
            [ -n "$command" ] && check "$shell" "$command" "$scratch/expected"
            command=""
            : >"$scratch/expected"
            if [ "$entry" = B ]; then
                # Only the files the documents name: nothing else that lies
                # in examples/ can change what a transcript prints.
                rm -rf "$scratch/work"
                mkdir "$scratch/work"
                cp "$examples/sample.log" "$examples/sample.opt" "$examples/sample-utf8.opt" "$scratch/work/"
                cp -R "$examples/1996-03" "$examples/1996-04" "$scratch/work/"
            else
                command=${entry#C}
            fi
            ;;
        O*) printf '%s\n' "${entry#O}" >>"$scratch/expected" ;;
        esac
    done <"$scratch/plan"
    [ -n "$command" ] && check "$shell" "$command" "$scratch/expected"
done

echo "$commands commands of $file checked under sh and bash, $failures failed"
[ "$failures" -eq 0 ]
