#!/bin/sh
# Prints every option the program accepts, one a line in its lower-case form
# ("-k"), in byte order: the documentation and completion tests hold their
# lists against it, so an option added to the program fails them until it is
# documented and completed. Each printable ASCII character but the capitals
# (the same options) is tried as "-c" alone, with English messages: an option
# the program does not know draws "Illegal Option !!"; one it knows runs,
# asks for its value or stops after its report.
#
#   program_options.sh BINARY
set -eu
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# A binary that does not run would seem to take every option.
"$binary" -e -xx </dev/null 2>&1 | grep -q 'Illegal Option' || { echo "$binary does not run" >&2; exit 1; }
code=33
while [ $code -le 126 ]; do
    c=$(printf "\\$(printf %03o $code)")
    code=$((code + 1))
    case $c in [A-Z]) continue ;; esac
    "$binary" -e "-$c" </dev/null >/dev/null 2>said || true
    grep -q 'Illegal Option' said || printf '%s\n' "-$c"
done | LC_ALL=C sort
