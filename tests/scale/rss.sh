#!/usr/bin/env bash
# Streams generated logs of growing size through kestorin, nothing stored on
# disk, and shows that its peak memory does not grow with the input and that
# its output is what the line-at-a-time model says. Under -n the same
# evening over and over holds it flat too, and only messages never seen
# before make it grow, by a few bytes each.
#
#   tests/scale/rss.sh [MiB...]     (default: 100 4096, in increasing order)
#
# Uses the release build (KESTORIN_BUILD to use another) and Linux's /proc.
set -eu  # no pipefail: yes ends by SIGPIPE when head has enough
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KESTORIN_BUILD:-$root/build/release}
kestorin=$build/kestorin
model=$build/tests/kestorin_model_filter
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 4096)
[ -x "$kestorin" ] && [ -x "$model" ] || { echo "build $build first" >&2; exit 2; }

# One unit of log, repeated by yes (which ends it with the LF that completes
# its last CR LF): a wanted and an unwanted message in CR LF and in LF, a
# masked ID, prompts, a line of 2500 bytes, a lone CR, near misses.
long=$(printf '%2500s' '' | tr ' ' 'x')
block=$(printf '%s\r\n' \
    '00001/00003 ABC01234  piyoko           spring games' \
    'body line one' \
    "- FTALK05 MES(05):R" \
    '00002/00003 XYZ98765  nekomanma        Re: spring games' \
    'unwanted body' \
    "$long" \
    'CCS(5)>E' \
    '001/023   ********  guest             masked' \
    'masked body with a lone CR here:'$'\r''and on')
block+=$'\n''00012/00345 ABC01234  piyoko           LF message'$'\n''LF body'$'\n''00012/0034 ABC01234 near miss'$'\r'
args=(-t -b -u piyo)

# The model's output for units of log: the first, then each one after.
model_out() {  # UNITS ARGS...
    local n=$1 i
    shift
    for ((i = 0; i < n; i++)); do printf '%s\n' "$block"; done | "$model" "$@"
    echo .
}
unit=$(( ${#block} + 1 ))
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkfifo "$tmp/in" "$tmp/out"
status=0

# stream ARGS...: one kestorin reads the whole stream from a pipe; its peak
# memory (VmHWM) is read from /proc as each size has gone in. Measuring one
# process, rather than a run per size, keeps the pages that address-space
# randomisation and the sizes of pipe reads move from one process to another
# out of the figures. With -n the first unit is written and every later one
# is all repeats, so what the set of messages holds must not grow either.
# DISTINCT (if set) is a command whose output goes in last: messages all
# different, which the set must hold, each in a few bytes.
stream() {
    local first rest three pid hasher fed=0 base= mib units rss pages grown
    first=$(model_out 1 "$@")
    first=${first%.}
    three=$(model_out 3 "$@")
    rest=$(model_out 2 "$@")
    rest=${rest%.}
    rest=${rest#"$first"}
    [ "${three%.}" = "$first$rest$rest" ] || { echo "the model's output of the unit does not repeat" >&2; exit 1; }
    case $first in *$'\n') ;; *) echo "the unit's output must end in LF" >&2; exit 1 ;; esac
    case $rest in '' | *$'\n') ;; *) echo "a later unit's output must end in LF" >&2; exit 1 ;; esac
    [ "$(model_out 3 "$@" | sed '$d' | md5sum)" = "$(for i in 1 2 3; do printf '%s\n' "$block"; done | "$kestorin" "$@" | md5sum)" ] ||
        { echo "kestorin and the model differ on three units ($*)" >&2; exit 1; }
    echo "kestorin $*: the first $unit-byte unit of log gives ${#first} bytes of output, each later one ${#rest}"
    "$kestorin" "$@" <"$tmp/in" >"$tmp/out" &
    pid=$!
    md5sum <"$tmp/out" >"$tmp/got" &
    hasher=$!
    exec 3>"$tmp/in"
    for mib in "${sizes[@]}"; do
        units=$(( mib * 1048576 / unit ))
        [ "$units" -gt "$fed" ] || continue
        yes -- "$block" | head -c $(( (units - fed) * unit )) >&3
        fed=$units
        rss=$(peak "$pid")
        printf '%6d MiB of log in (%d units): peak RSS %d KiB\n' "$mib" "$units" "$rss"
        if [ -z "$base" ]; then
            base=$rss
        else
            pages=$(( (rss - base) / 4 ))
            printf '        growth since the first size: %d KiB (%d pages)\n' "$(( rss - base ))" "$pages"
            [ "$pages" -le 2 ] || { echo "        peak memory grows with the input" >&2; status=1; }
        fi
    done
    if [ -n "${DISTINCT:-}" ]; then
        $DISTINCT >&3
        # The last bytes written may still be in the pipe: wait until the
        # peak holds still.
        local now=-1 before
        while before=$now; sleep 0.1; now=$(peak "$pid"); [ "$now" != "$before" ]; do :; done
        grown=$(( now - rss ))
        printf '%6d distinct messages more: peak RSS %d KiB more, %d bytes a message\n' "$DISTINCT_COUNT" "$grown" \
            "$(( grown * 1024 / DISTINCT_COUNT ))"
        # The set holds at most 32 bytes a distinct message, and a 64 KiB
        # directory; a quarter of a MiB more for the pages the allocator
        # rounds to.
        [ "$(( grown * 1024 ))" -le "$(( DISTINCT_COUNT * 32 + 320 * 1024 ))" ] ||
            { echo "        more than 32 bytes a distinct message" >&2; status=1; }
    fi
    exec 3>&-
    wait "$pid" || { echo "kestorin failed" >&2; status=1; }
    wait "$hasher"
    want=$({ printf '%s' "$first"; yes -- "${rest%$'\n'}" | head -c $(( (fed - 1) * ${#rest} ));
             [ -z "${DISTINCT:-}" ] || $DISTINCT; } | md5sum)
    if [ "$(cat "$tmp/got")" = "$want" ]; then
        echo "output of all $fed units: as the model says"
    else
        echo "output of all $fed units: DIFFERS FROM THE MODEL" >&2
        status=1
    fi
}
peak() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status"; }

stream "${args[@]}"
# -n: the same evening read again and again holds the set to one evening's
# messages; only messages never seen before make it grow, by at most 32
# bytes each.
DISTINCT_COUNT=230000
distinct() {
    awk -v n="$DISTINCT_COUNT" 'BEGIN {
        for (i = 0; i < n; i++) printf "%05d/%05d QRS%05d  distinct         number %d\r\nbody %d\r\n", i % 100000, 99999, i % 100000, i, i
    }'
}
DISTINCT=distinct stream -n -v
stream -n "${args[@]}"
exit $status
