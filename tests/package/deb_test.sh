#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the Debian package,
# then checks the package's fields and files, runs the binary it installs on
# the sample log, and runs the documented examples with what it installs.
#
#   deb_test.sh BUILD_DIR SOURCE_DIR CMAKE CPACK
#
# Exits 77 (skipped) without the Debian tools, unless
# KESTORIN_REQUIRE_ALL_TESTS is set.
set -euo pipefail

build=$1 source=$2 cmake=$3 cpack=$4

for tool in dpkg-deb dpkg-shlibdeps dpkg; do
    command -v "$tool" >/dev/null && continue
    echo "$tool is not installed"
    [ -n "${KESTORIN_REQUIRE_ALL_TESTS:-}" ] && exit 1
    exit 77
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

# What the user ID ABC01234 selects from the sample log without its
# preamble: CP932 bytes with the log's CR LF, written here independently of
# the program.
printf '%s\n' \
    '00001/00003 ABC01234  ぴよこ           春の新作ゲームについて' \
    '　皆さんこんばんは、ぴよこです。' \
    '　新作のＲＰＧ、もう遊びましたか？' \
    '' | iconv -f UTF-8 -t CP932 | sed 's/$/\r/' >"$scratch/expected"

run_sample() {  # binary
    "$1" -d -i abc01234 "$source/examples/sample.log" >"$scratch/out" 2>"$scratch/err" ||
        fail "$1 ended with status $?"
    cmp -s "$scratch/expected" "$scratch/out" || fail "$1 wrote other bytes than expected"
    [ ! -s "$scratch/err" ] || fail "$1 wrote to standard error"
}

echo "== cmake --install"
"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
(cd "$scratch/prefix" && find . -type f | LC_ALL=C sort) >"$scratch/installed"
cat >"$scratch/wanted" <<'LIST'
./bin/kestorin
./share/doc/kestorin/README.ja.md
./share/doc/kestorin/README.md
./share/doc/kestorin/copyright
./share/doc/kestorin/examples/1996-03/03-09.log
./share/doc/kestorin/examples/1996-03/03-16.log
./share/doc/kestorin/examples/1996-03/03-23.log
./share/doc/kestorin/examples/sample-utf8.opt
./share/doc/kestorin/examples/sample.log
./share/doc/kestorin/examples/sample.opt
./share/man/man1/kestorin.1.gz
LIST
diff -u "$scratch/wanted" "$scratch/installed" || fail "cmake --install put other files"
run_sample "$scratch/prefix/bin/kestorin"
gzip -dc "$scratch/prefix/share/man/man1/kestorin.1.gz" | cmp -s - "$source/docs/kestorin.1" ||
    fail "the installed manual page is not docs/kestorin.1"
cmp -s "$scratch/prefix/share/doc/kestorin/copyright" "$source/LICENSE" || fail "the installed copyright is not LICENSE"

echo "== cpack -G DEB"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$scratch/package/kestorin_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$scratch/package"; fail "no package kestorin_${version}_${arch}.deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kestorin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = text ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
[ "$(head -n 1 <<<"$description")" = "Cuts the wanted messages out of Shift-JIS conference-room logs" ] ||
    fail "Description: $(head -n 1 <<<"$description")"
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "the Description has no long text"
# Computed by dpkg-shlibdeps: the C and C++ run-time libraries, with versions.
depends=$(field Depends)
for library in libc6 libstdc++6; do
    [[ "$depends" =~ (^|, )"$library (>= "[^\)]+\) ]] || fail "Depends: $depends (no $library)"
done

dpkg-deb -x "$deb" "$scratch/root"
(cd "$scratch/root" && find . -type f | LC_ALL=C sort) >"$scratch/packaged"
sed 's|^\./|./usr/|' "$scratch/wanted" | diff -u - "$scratch/packaged" || fail "the package holds other files"
run_sample "$scratch/root/usr/bin/kestorin"

# The examples of the packaged manual page and README, run with the packaged
# binary on the packaged sample logs.
transcripts="$(dirname "$0")/../docs/transcripts.sh"
doc="$scratch/root/usr/share/doc/kestorin"
gzip -dc "$scratch/root/usr/share/man/man1/kestorin.1.gz" >"$scratch/kestorin.1"
"$transcripts" "$scratch/root/usr/bin" "$doc/examples" markdown "$doc/README.md" ||
    fail "the packaged README's examples"
status=0
"$transcripts" "$scratch/root/usr/bin" "$doc/examples" mandoc "$scratch/kestorin.1" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "the packaged manual page's examples"

echo "package $(basename "$deb"): Depends: $depends"
