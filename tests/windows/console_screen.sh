#!/bin/sh
# What a console shows of kestorin's text, read back from its screen with
# console_run.exe: messages (CP932, or UTF-8 after -8) and the output after
# -8 must read as their characters whatever the console's code page, which
# differs between the Japanese and the English prefix; a stream redirected
# to a file must get the bytes unchanged.
# Usage: console_screen.sh WINE CONSOLE_RUN_EXE KESTORIN_EXE EXAMPLES_DIR CATALOGUE
# (Unix paths; wine reaches them through drive Z:.)
set -u
wine=$1 run=$2 exe=Z:$3 catalogue=$5
cd "$4" || exit 1
[ -r "$catalogue" ] || { echo "cannot read $catalogue"; exit 1; }
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
failed=0

# The catalogue's text of each message NAME LANGUAGE given, in UTF-8.
texts() {
    while [ $# -ge 2 ]; do
        awk -v want="== $1 $2" '/^== / { on = ($0 == want); next } on' "$catalogue"
        shift 2
    done
}
# Text as the screen holds it: tabs become blanks (they only lead lines
# here, so counting bytes for the tab stops is right), and neither the CR of
# CR LF, nor trailing blanks, nor empty rows at the end show.
shown() {
    tr -d '\r' | expand | sed 's/ *$//' |
        awk '{ row[NR] = $0; if ($0 != "") last = NR } END { for (i = 1; i <= last; i++) print row[i] }'
}

texts banner ja illegal_option ja usage ja | shown >"$scratch/bad_option.ja"
texts banner en illegal_option en usage en | shown >"$scratch/bad_option.en"
texts illegal_id ja | shown >"$scratch/illegal_id"
texts illegal_id ja | iconv -f UTF-8 -t CP932 >"$scratch/illegal_id.cp932"
sed -n 5,8p sample.log >"$scratch/abc.cp932"  # the message of ABC01234, CP932 with CR LF
iconv -f CP932 -t UTF-8 "$scratch/abc.cp932" >"$scratch/abc.utf8"
shown <"$scratch/abc.utf8" >"$scratch/abc.shown"
# Japanese output long enough to reach the console in several pieces, which
# must not cut a character: the sample 30 times over (its Ctrl-Z would end it).
i=0
while [ $i -lt 30 ]; do
    tr -d '\032' <sample.log
    i=$((i + 1))
done >"$scratch/long.log"
iconv -f CP932 -t UTF-8 "$scratch/long.log" | shown >"$scratch/long.shown"

# run STATUS ARGS...: console_run.exe ARGS (its options, then kestorin and
# its arguments), which must end with STATUS; the screen is left in
# $scratch/screen.
run() {
    want_status=$1
    shift
    what="console_run.exe $* (locale ${LC_ALL:-unset})"
    rm -f "$scratch/stdout" "$scratch/stderr"
    "$wine" "$run" "$@" >"$scratch/screen" 2>"$scratch/tool"
    status=$?
    if [ $status -ne "$want_status" ] || [ -s "$scratch/tool" ]; then
        fail "status $status, not $want_status"
        cat "$scratch/tool"
        return 1
    fi
}
fail() {
    echo "FAILED: $what: $1"
    failed=1
}
# same WANT GOT: the files WANT and GOT (in $scratch) hold the same bytes.
same() {
    cmp -s "$scratch/$1" "$scratch/$2" && return
    fail "$2 is not $1"
    echo "-- expected:"
    od -c "$scratch/$1" | head -8
    echo "-- got:"
    od -c "$scratch/$2" | head -8
}
# screen WANT STATUS ARGS...: the whole screen is WANT.
screen() {
    want=$1
    shift
    run "$@" && same "$want" screen
}

# Messages and the output after -8 on the console.
screen bad_option.ja 1 "$exe" -x
screen bad_option.en 1 "$exe" -e -x
screen illegal_id 0 "$exe" -8 -i bad -d sample.log
screen abc.shown 0 "$exe" -8 -d -i abc01234 sample.log
screen long.shown 0 --size 200x1000 "$exe" -8 -v "Z:$scratch/long.log"

# A stream redirected to a file gets the very bytes, the other one staying
# on the console: standard error in CP932 ...
if run 0 --stderr "Z:$scratch/stderr" "$exe" -i bad -d -i abc01234 sample.log; then
    same illegal_id.cp932 stderr
    # The output (CP932 bytes without -8) shows right only where the console
    # takes CP932, but its ASCII part shows everywhere, before any message.
    head -n 1 "$scratch/screen" | grep -q '^00001/00003 ABC01234 ' || fail "the output is not on the screen"
fi
# ... and standard output, as it is and after -8, with the message on the
# console as text.
screen illegal_id 0 --stdout "Z:$scratch/stdout" "$exe" -i bad -d -i abc01234 sample.log && same abc.cp932 stdout
screen illegal_id 0 --stdout "Z:$scratch/stdout" "$exe" -8 -i bad -d -i abc01234 sample.log && same abc.utf8 stdout

# A name in a message as it was typed, on the console even where CP932 has
# no form for it; in a redirected standard error the run's encoding holds,
# "?" for each such character.
{ texts input_open_error ja; printf '  한국.log: '; texts reason_missing ja; } | shown >"$scratch/name_as_typed"
{ texts input_open_error ja; printf '  ??.log: '; texts reason_missing ja; } | iconv -f UTF-8 -t CP932 >"$scratch/name_in_cp932"
screen name_as_typed 3 "$exe" -o - 한국.log
run 3 --stderr "Z:$scratch/stderr" "$exe" -o - 한국.log && same name_in_cp932 stderr
# A wildcard without -o names no file: after its message and name line, the
# hint; none in a redirected standard error.
{ texts input_open_error ja; printf '  *.log: '; texts reason_missing ja hint_wildcard ja; } | shown >"$scratch/wildcard_hint"
texts input_open_error ja | iconv -f UTF-8 -t CP932 >"$scratch/wildcard_cp932"
screen wildcard_hint 3 "$exe" -d "*.log"
run 3 --stderr "Z:$scratch/stderr" "$exe" -d "*.log" && same wildcard_cp932 stderr

[ $failed -eq 0 ] && echo "ok: every screen and file as expected (locale ${LC_ALL:-unset})"
exit $failed
