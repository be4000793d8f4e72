#!/usr/bin/env bash
# Streams generated logs of growing size through kestorin, nothing stored on
# disk, and shows that its peak memory does not grow with the input and that
# its output is what the line-at-a-time model says.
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

unit_out=$(printf '%s\n' "$block" | "$model" "${args[@]}"; echo .)
unit_out=${unit_out%.}
twice=$(printf '%s\n%s\n' "$block" "$block" | "$model" "${args[@]}"; echo .)
[ "${twice%.}" = "$unit_out$unit_out" ] || { echo "the model's output of the unit does not repeat" >&2; exit 1; }
case $unit_out in *$'\n') ;; *) echo "the unit's output must end in LF" >&2; exit 1 ;; esac
[ "$(printf '%s\n' "$block" | "$kestorin" "${args[@]}" | md5sum)" = "$(printf '%s' "$unit_out" | md5sum)" ] ||
    { echo "kestorin and the model differ on one unit" >&2; exit 1; }

unit=$(( ${#block} + 1 ))
echo "each $unit-byte unit of log gives ${#unit_out} bytes of output"
# One kestorin reads the whole stream from a pipe; its peak memory (VmHWM) is
# read from /proc as each size has gone in. Measuring one process, rather
# than a run per size, keeps the pages that address-space randomisation and
# the sizes of pipe reads move from one process to another out of the figures.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkfifo "$tmp/in" "$tmp/out"
"$kestorin" "${args[@]}" <"$tmp/in" >"$tmp/out" &
pid=$!
md5sum <"$tmp/out" >"$tmp/got" &
hasher=$!
exec 3>"$tmp/in"

peak() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status"; }
status=0
fed=0
first=
for mib in "${sizes[@]}"; do
    units=$(( mib * 1048576 / unit ))
    [ "$units" -gt "$fed" ] || continue
    yes -- "$block" | head -c $(( (units - fed) * unit )) >&3
    fed=$units
    rss=$(peak)
    printf '%6d MiB of log in (%d units): peak RSS %d KiB\n' "$mib" "$units" "$rss"
    if [ -z "$first" ]; then
        first=$rss
    else
        pages=$(( (rss - first) / 4 ))
        printf '        growth since the first size: %d KiB (%d pages)\n' "$(( rss - first ))" "$pages"
        [ "$pages" -le 2 ] || { echo "        peak memory grows with the input" >&2; status=1; }
    fi
done
exec 3>&-
wait "$pid" || { echo "kestorin failed" >&2; status=1; }
wait "$hasher"
want=$(yes -- "${unit_out%$'\n'}" | head -c $(( fed * ${#unit_out} )) | md5sum)
if [ "$(cat "$tmp/got")" = "$want" ]; then
    echo "output of all $fed units: as the model says"
else
    echo "output of all $fed units: DIFFERS FROM THE MODEL" >&2
    status=1
fi
exit $status
