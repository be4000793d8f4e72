#!/usr/bin/env bash
# The shell completion, loaded into a real bash or zsh and asked what it
# offers: every option the program takes, in either case; file names after
# -f and -o; logs and folders first for a file argument; nothing where the
# program would refuse what came.
#
#   completion_test.sh bash|zsh BINARY SOURCE_DIR
#
# Exits 77 (skipped) without zsh, unless KESTORIN_REQUIRE_ALL_TESTS is set.
set -euo pipefail
shell=$1 binary=$2 source=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

case $shell in
bash) complete() { "$here/bash_complete.sh" "$source/completions/kestorin.bash" "$@"; } ;;
zsh)
    if ! command -v zsh >/dev/null; then
        echo "zsh is not installed"
        [ -n "${KESTORIN_REQUIRE_ALL_TESTS:-}" ] && exit 1
        exit 77
    fi
    complete() { zsh -f "$here/zsh_complete.zsh" "$source/completions" "$@"; }
    ;;
*) echo "usage: completion_test.sh bash|zsh BINARY SOURCE_DIR" >&2; exit 2 ;;
esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAILED under $shell: $*"
    failures=$((failures + 1))
}
# What the completion offers for a line typed in a folder, sorted, one a
# line; without zsh's reports of the descriptions and of the line the Tab left.
offered() {  # folder, line
    complete "$scratch/$1" "$2" | sed '/^BUFFER=/d; /^DESCRIBED=/d; /^$/d' | LC_ALL=C sort -u
}

# The options: those the program takes.
"$source/tests/docs/program_options.sh" "$binary" >"$scratch/program"
LC_ALL=C sort -u "$scratch/program" >"$scratch/known"
upper() { tr '[:lower:]' '[:upper:]'; }
both_cases() { { cat "$1"; grep -- '-[a-z]' "$1" | upper; } | LC_ALL=C sort -u; }

# One folder of logs and others, one without logs.
mkdir -p "$scratch/logs/sub" "$scratch/other"
touch "$scratch/logs/"{a.log,B.TXT,c.opt,notes,-d} "$scratch/logs/sub/d.log" "$scratch/other/x.opt"

# Every option: bash in the case begun, zsh both cases at once. The -?
# must come quoted, or the shell takes it for a file name pattern.
offered logs 'kestorin -' >"$scratch/all"
if [ "$shell" = bash ]; then
    sed 's/^-?$/-\\?/' "$scratch/known" >"$scratch/wanted"
else
    both_cases "$scratch/known" >"$scratch/wanted"
fi
diff -u --label wanted --label offered "$scratch/wanted" "$scratch/all" ||
    fail "'kestorin -' does not offer every option"
for option in $(grep -- '-[a-z]' "$scratch/program"); do
    capital=$(upper <<<"$option")
    [ "$(offered logs "kestorin $capital")" = "$capital" ] || fail "'kestorin $capital' does not give $capital"
done
# Into a folder: bash gives the path, zsh the name after it, so the line
# the Tab leaves is what zsh is asked for.
if [ "$shell" = bash ]; then
    [ "$(offered logs 'kestorin -?')" = '-\?' ] || fail "'kestorin -?' is not completed as -\\?"
    [ "$(offered logs 'kestorin sub/')" = sub/d.log ] || fail "'kestorin sub/' does not give sub/d.log"
else
    complete "$scratch/logs" 'kestorin sub/' | grep -qx 'BUFFER=kestorin sub/d.log ' ||
        fail "'kestorin sub/' does not give sub/d.log"
    # zsh describes every option once, in the language of the locale.
    for locale in C.UTF-8 ja_JP.UTF-8; do
        LC_ALL='' LC_MESSAGES='' LANG=$locale complete "$scratch/logs" 'kestorin -' |
            sed -n 's/^DESCRIBED=//p' >"$scratch/described"
        cut -d: -f1 "$scratch/described" | LC_ALL=C sort | diff -u --label wanted --label described \
            "$scratch/wanted" - || fail "under $locale the options are not described once each"
        if [ "$locale" = C.UTF-8 ]; then
            LC_ALL=C grep -v '^[ -~]*$' "$scratch/described" && fail "under $locale a description is not English"
            wanted_lines=('-k:keep messages whose title contains the keyword'
                          '-L:list the header lines, with file names')
        else
            LC_ALL=C grep -x -- '-.:[ -~]*' "$scratch/described" && fail "under $locale a description is not Japanese"
            wanted_lines=('-k:題名にキーワードを含む発言を残す' '-P:-8 でも出力はシフトJISのまま')
        fi
        for line in "${wanted_lines[@]}"; do
            grep -qxF -- "$line" "$scratch/described" || fail "under $locale no \"$line\""
        done
    done
fi

# Folder | what is typed, the cursor at its end | what is offered.
while IFS='|' read -r folder typed wanted; do
    got=$(offered "$folder" "$typed" | tr '\n' ' ')
    [ "${got% }" = "$wanted" ] || fail "[$typed] in $folder/ offers [${got% }], not [$wanted]"
done <<'CASES'
logs|kestorin |B.TXT a.log sub
logs|kestorin -d |B.TXT a.log sub
logs|kestorin s|sub
logs|kestorin n|notes
other|kestorin |x.opt
logs|kestorin -f |-d B.TXT a.log c.opt notes sub
logs|kestorin -F c|c.opt
logs|kestorin -o |-d B.TXT a.log c.opt notes sub
logs|kestorin -O n|notes
logs|kestorin -k |
logs|kestorin -I |
logs|kestorin -u -d |B.TXT a.log sub
logs|kestorin -k -o |B.TXT a.log sub
logs|kestorin a.log |B.TXT a.log sub
logs|kestorin a.log B.TXT |
logs|kestorin -o out.log a.log B.TXT |B.TXT a.log sub
logs|kestorin -O out.log a.log B.TXT |B.TXT a.log sub
logs|kestorin a.log -|
logs|kestorin -d a.log -|
CASES

echo "$shell: $(wc -l <"$scratch/program") options of the program completed; $failures failed"
[ "$failures" -eq 0 ]
