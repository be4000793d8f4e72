#!/usr/bin/env bash
# Checks an installed tree: exactly the files an install puts there, the
# binary giving the expected bytes on the sample log, and every other file
# the very source it was made from.
#
#   check_install.sh PREFIX SOURCE_DIR [LAYOUT]
#
# LAYOUT is cmake (the default: what `cmake --install` puts under its prefix)
# or deb (the Debian package's /usr, where the zsh completion is in Debian's
# folder for those of packages).
set -euo pipefail

prefix=$1 source=$2 layout=${3:-cmake}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAILED ($prefix): $*"
    exit 1
}

zsh_functions=share/zsh/site-functions
[ "$layout" = deb ] && zsh_functions=share/zsh/vendor-completions

(cd "$prefix" && find . -type f | sort) >"$scratch/installed"
sort >"$scratch/wanted" <<LIST
./bin/kestorin
./share/bash-completion/completions/kestorin
./$zsh_functions/_kestorin
./share/doc/kestorin/README.ja.md
./share/doc/kestorin/README.md
./share/doc/kestorin/copyright
./share/doc/kestorin/examples/1996-03/03-09.log
./share/doc/kestorin/examples/1996-03/03-16.log
./share/doc/kestorin/examples/1996-03/03-23.log
./share/doc/kestorin/examples/1996-04/04-06.log
./share/doc/kestorin/examples/1996-04/04-08.log
./share/doc/kestorin/examples/sample.log
./share/doc/kestorin/examples/sample.opt
./share/doc/kestorin/examples/sample-utf8.opt
./share/man/ja/man1/kestorin.1.gz
./share/man/man1/kestorin.1.gz
LIST
diff -u "$scratch/wanted" "$scratch/installed" || fail "other files than these"

# What the user ID ABC01234 selects from the sample log without its
# preamble: CP932 bytes with the log's CR LF, written here independently of
# the program.
printf '%s\n' \
    '00001/00003 ABC01234  ぴよこ           春の新作ゲームについて' \
    '　皆さんこんばんは、ぴよこです。' \
    '　新作のＲＰＧ、もう遊びましたか？' \
    '' | iconv -f UTF-8 -t CP932 | sed 's/$/\r/' >"$scratch/expected"
"$prefix/bin/kestorin" -d -i abc01234 "$source/examples/sample.log" >"$scratch/out" 2>"$scratch/err" ||
    fail "bin/kestorin ended with status $?"
cmp -s "$scratch/expected" "$scratch/out" || fail "bin/kestorin wrote other bytes than expected"
[ ! -s "$scratch/err" ] || fail "bin/kestorin wrote to standard error"

same() {  # installed file, its source
    cmp -s "$prefix/$1" "$source/$2" || fail "$1 is not $2"
}
for page in man1/kestorin.1:docs/kestorin.1 ja/man1/kestorin.1:docs/ja/kestorin.1; do
    gzip -dc "$prefix/share/man/${page%%:*}.gz" | cmp -s - "$source/${page#*:}" ||
        fail "share/man/${page%%:*}.gz is not ${page#*:}"
done
same share/doc/kestorin/copyright LICENSE
same share/doc/kestorin/README.md README.md
same share/bash-completion/completions/kestorin completions/kestorin.bash
same "$zsh_functions/_kestorin" completions/_kestorin
echo "$prefix holds what an install should ($(wc -l <"$scratch/installed") files)"
