#!/usr/bin/env bash
# The two READMEs and the two manual pages describe the same program: the
# options the program takes, in the same order in each, the same exit
# statuses, the same commands and transcripts, and the manual pages' lists of
# messages are the program's catalogue.
#
#   docs_agree.sh SOURCE_DIR BINARY
set -euo pipefail
binary=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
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

# Options: the first cell of the README tables, the .It Fl items of the
# manual pages' option sections.
for readme in README.md README.ja.md; do
    sed -n 's/^| `\(-[^ `]*\).*/\1/p' "$readme" >"$scratch/options.$readme"
    sed -n 's/^| \([0-9][0-9]*\) |.*/\1/p' "$readme" >"$scratch/statuses.$readme"
    awk '/^```(sh|console)$/ { inside = 1 } inside { print } /^```$/ { inside = 0 }' \
        "$readme" >"$scratch/commands.$readme"
done
section() {  # page, section name
    awk -v name="$2" '/^\.Sh / { inside = ($0 == ".Sh " name || $0 == ".Sh " name "\\&") } inside' "$1"
}
# Each page: its name and the names of its option, exit status and
# diagnostics sections.
pages=("en docs/kestorin.1 OPTIONS|EXIT STATUS|DIAGNOSTICS"
       "ja docs/ja/kestorin.1 オプション|終了ステータス|診断")
for entry in "${pages[@]}"; do
    read -r lang page names <<<"$entry"
    IFS='|' read -r options statuses diagnostics <<<"$names"
    section "$page" "$options" | sed -n 's/^\.It Fl \(\\&\)\{0,1\}\([^ ]*\).*/-\2/p' >"$scratch/options.man.$lang"
    section "$page" "$statuses" | sed -n 's/^\.It \([0-9][0-9]*\)$/\1/p' >"$scratch/statuses.man.$lang"
    # Each item names one catalogue message, the page's own language first.
    section "$page" "$diagnostics" | sed -n 's/^\.It "\(.*\)" , "\(.*\)"$/\1\t\2/p' | sed 's/\\&//g' |
        if [ "$lang" = en ]; then cat; else awk -F '\t' '{ print $2 "\t" $1 }'; fi |
        sort >"$scratch/messages.man.$lang"
    # The displays that hold a transcript ("$ " lines).
    awk '/^\.Bd -literal/ { block = ""; inside = 1; next }
         /^\.Ed/ { if (block ~ /(^|\n)\$ /) printf "%s", block "--\n"; inside = 0 }
         inside { block = block $0 "\n" }' "$page" >"$scratch/transcripts.man.$lang"
done
"$(dirname "$0")/program_options.sh" "$binary" >"$scratch/options.program"
LC_ALL=C sort "$scratch/options.man.en" >"$scratch/options.man.sorted"
same "the options the program takes and those the manual page documents" \
    "$scratch/options.program" "$scratch/options.man.sorted"
same "options" "$scratch/options.man.en" "$scratch/options.man.ja" \
    "$scratch/options.README.md" "$scratch/options.README.ja.md"
same "exit statuses" "$scratch/statuses.man.en" "$scratch/statuses.man.ja" \
    "$scratch/statuses.README.md" "$scratch/statuses.README.ja.md"
same "command blocks" "$scratch/commands.README.md" "$scratch/commands.README.ja.md"
same "manual page transcripts" "$scratch/transcripts.man.en" "$scratch/transcripts.man.ja"

# Messages: each diagnostics item names one catalogue message in English and
# in Japanese, and every message but the banner and the usage text is there.
awk '/^== / { name = $2; lang = $3; getline; if (name != "banner" && name != "usage") text[name, lang] = $0; names[name] }
     END { for (n in names) if ((n, "en") in text) print text[n, "en"] "\t" text[n, "ja"] }' \
    tests/messages/catalogue.utf8.txt | sort >"$scratch/messages.catalogue"
same "messages" "$scratch/messages.catalogue" "$scratch/messages.man.en" "$scratch/messages.man.ja"

echo "$(wc -l <"$scratch/options.program") options, $(wc -l <"$scratch/statuses.man.en") statuses," \
    "$(wc -l <"$scratch/messages.man.en") messages, $(grep -c '^\$ ' "$scratch/commands.README.md") README commands" \
    "and $(grep -c '^\$ ' "$scratch/transcripts.man.en") manual page commands agree; $failures failed"
[ "$failures" -eq 0 ]
