#!/usr/bin/env bash
# The two READMEs and the manual page describe the same program: the same
# options in the same order, the same exit statuses, the same commands, and
# the manual page's list of messages is the program's catalogue.
#
#   docs_agree.sh SOURCE_DIR
set -euo pipefail
cd "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
same() {  # what, file, file...
    local what=$1 first=$2
    shift 2
    for other in "$@"; do
        if ! diff -u --label "$first" --label "$other" "$first" "$other"; then
            echo "FAILED: $what differ"
            failures=$((failures + 1))
        fi
    done
}

# Options: the first cell of the README tables, the .It Fl items of OPTIONS.
for readme in README.md README.ja.md; do
    sed -n 's/^| `\(-[^ `]*\).*/\1/p' "$readme" >"$scratch/options.$readme"
    sed -n 's/^| \([0-9][0-9]*\) |.*/\1/p' "$readme" >"$scratch/statuses.$readme"
    awk '/^```(sh|console)$/ { inside = 1 } inside { print } /^```$/ { inside = 0 }' \
        "$readme" >"$scratch/commands.$readme"
done
section() { awk -v name="$1" '/^\.Sh / { inside = ($0 == ".Sh " name) } inside' docs/kestorin.1; }
section OPTIONS | sed -n 's/^\.It Fl \(\\&\)\{0,1\}\([^ ]*\).*/-\2/p' >"$scratch/options.man"
section "EXIT STATUS" | sed -n 's/^\.It \([0-9][0-9]*\)$/\1/p' >"$scratch/statuses.man"
[ "$(wc -l <"$scratch/options.man")" -eq 19 ] || { echo "FAILED: not 19 options in the manual page"; failures=$((failures + 1)); }
same "options" "$scratch/options.man" "$scratch/options.README.md" "$scratch/options.README.ja.md"
same "exit statuses" "$scratch/statuses.man" "$scratch/statuses.README.md" "$scratch/statuses.README.ja.md"
same "command blocks" "$scratch/commands.README.md" "$scratch/commands.README.ja.md"

# Messages: each DIAGNOSTICS item names one catalogue message in English and
# in Japanese, and every message but the banner and the usage text is there.
section DIAGNOSTICS | sed -n 's/^\.It "\(.*\)" , "\(.*\)"$/\1\t\2/p' | sed 's/\\&//g' | sort >"$scratch/messages.man"
awk '/^== / { name = $2; lang = $3; getline; if (name != "banner" && name != "usage") text[name, lang] = $0; names[name] }
     END { for (n in names) if ((n, "en") in text) print text[n, "en"] "\t" text[n, "ja"] }' \
    tests/messages/catalogue.utf8.txt | sort >"$scratch/messages.catalogue"
same "messages" "$scratch/messages.catalogue" "$scratch/messages.man"

echo "$(wc -l <"$scratch/options.man") options, $(wc -l <"$scratch/statuses.man") statuses," \
    "$(wc -l <"$scratch/messages.man") messages and $(grep -c '^\$ ' "$scratch/commands.README.md") commands agree; $failures failed"
[ "$failures" -eq 0 ]
