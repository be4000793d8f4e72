#!/usr/bin/env bash
# The Windows ZIP holds what a Windows user needs without Linux, and nothing
# else: the program, with the release in its version resource; the quick
# starts, READMEs and licence as Notepad shows them (CR LF, and the UTF-8
# byte-order mark on any that is not ASCII), each its source otherwise; both
# manual pages as mandoc renders them, with their language; and the sample
# files byte for byte.
#
#   zip_contents.sh ZIP SOURCE_DIR
set -euo pipefail
zip=$1 source=$2
top=$(basename "$zip" .zip)
version=${top#kestorin-}
version=${version%-win64}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

unzip -q "$zip" -d "$scratch"
root=$scratch/$top
(cd "$root" && find . -type f | LC_ALL=C sort) >"$scratch/listing"
echo "$zip holds:"
sed 's/^/  /' "$scratch/listing"
LC_ALL=C sort >"$scratch/wanted" <<'LIST'
./LICENSE.txt
./QUICKSTART.ja.txt
./QUICKSTART.txt
./README.ja.md
./README.md
./bin/kestorin.exe
./examples/1996-03/03-09.log
./examples/1996-03/03-16.log
./examples/1996-03/03-23.log
./examples/1996-04/04-06.log
./examples/1996-04/04-08.log
./examples/sample.log
./examples/sample.opt
./examples/sample-utf8.opt
./kestorin.1.html
./kestorin.1.ja.html
LIST
diff -u --label wanted --label "$zip" "$scratch/wanted" "$scratch/listing" || fail "other files than these"

# Text for Notepad: ZIP name, source.
bom=$(printf '\357\273\277')
for entry in QUICKSTART.txt:docs/windows/QUICKSTART.txt QUICKSTART.ja.txt:docs/windows/QUICKSTART.ja.txt \
    README.md:README.md README.ja.md:README.ja.md LICENSE.txt:LICENSE; do
    name=${entry%%:*} file=$root/${entry%%:*} from=$source/${entry#*:}
    [ -f "$file" ] || continue
    if LC_ALL=C grep -q '[^[:print:][:space:]]' "$from"; then
        [ "$(head -c 3 "$file")" = "$bom" ] || fail "$name is not ASCII and has no byte-order mark"
    else
        [ "$(head -c 3 "$file")" != "$bom" ] || fail "$name is ASCII and has a byte-order mark"
    fi
    # Every line ends in CR LF.
    [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$name does not end in CR LF"
    LC_ALL=C grep -qv $'\r$' "$file" && fail "$name has a line without CR LF"
    LC_ALL=C grep -q $'\r.' "$file" && fail "$name has a CR inside a line"
    sed "1s/^$bom//; s/\r\$//; s/@PROJECT_VERSION@/$version/g" "$file" | cmp -s - <(sed "s/@PROJECT_VERSION@/$version/g" "$from") ||
        fail "$name is not ${entry#*:} with the version"
done
for name in QUICKSTART.txt QUICKSTART.ja.txt; do
    grep -q "$version" "$root/$name" || fail "$name does not name the release $version"
done

# The manual pages: both have a section on Windows.
grep -q '^\.Sh WINDOWS$' "$source/docs/kestorin.1" || fail "docs/kestorin.1 has no WINDOWS section"
grep -q '^\.Sh Windows で使う' "$source/docs/ja/kestorin.1" || fail "docs/ja/kestorin.1 has no Windows section"
if command -v mandoc >/dev/null; then
    for entry in kestorin.1.html:docs/kestorin.1:en kestorin.1.ja.html:docs/ja/kestorin.1:ja; do
        IFS=: read -r name page language <<<"$entry"
        mandoc -Thtml "$source/$page" | sed "s/^<html>\$/<html lang=\"$language\">/" |
            cmp -s - "$root/$name" || fail "$name is not $page rendered, in language $language"
    done
else
    echo "mandoc is not installed: the manual pages are not compared"
    [ -n "${KESTORIN_REQUIRE_ALL_TESTS:-}" ] && fail "mandoc is needed"
fi

# The program: a Windows executable whose version resource names the
# release and says what the banner's version is.
exe=$root/bin/kestorin.exe
[ "$(head -c 2 "$exe")" = MZ ] || fail "bin/kestorin.exe is not a Windows program"
strings -el "$exe" >"$scratch/resource"
grep -A1 -x ProductVersion "$scratch/resource" | grep -qx "$version" || fail "the product version is not $version"
grep -A1 -x FileVersion "$scratch/resource" | grep -qx "$version" || fail "the file version is not $version"
grep -A1 -x Comments "$scratch/resource" | grep -q "Release $version\. The banner's Ver\. 1\.00alpha" ||
    fail "the version resource does not say what the banner's version is"

for file in sample.log sample.opt sample-utf8.opt 1996-03/03-09.log 1996-03/03-16.log 1996-03/03-23.log \
            1996-04/04-06.log 1996-04/04-08.log; do
    cmp -s "$source/examples/$file" "$root/examples/$file" || fail "examples/$file is not the sample file"
done

echo "$zip: $(wc -l <"$scratch/listing") files checked, $failures failed"
[ "$failures" -eq 0 ]
