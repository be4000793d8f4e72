#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the Debian package,
# then checks the package's fields, the files of both (check_install.sh),
# and runs the documented examples with what the package installs.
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

check_install="$(dirname "$0")/check_install.sh"

echo "== cmake --install"
"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
"$check_install" "$scratch/prefix" "$source"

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
[ "$(ls -A "$scratch/root")" = usr ] || fail "the package holds more than /usr: $(ls -A "$scratch/root")"
"$check_install" "$scratch/root/usr" "$source" deb

# The examples of the packaged manual pages and README, run with the
# packaged binary on the packaged sample logs.
transcripts="$(dirname "$0")/../docs/transcripts.sh"
doc="$scratch/root/usr/share/doc/kestorin"
"$transcripts" "$scratch/root/usr/bin" "$doc/examples" markdown "$doc/README.md" ||
    fail "the packaged README's examples"
for page in man1 ja/man1; do
    mkdir -p "$scratch/$page"
    gzip -dc "$scratch/root/usr/share/man/$page/kestorin.1.gz" >"$scratch/$page/kestorin.1"
    status=0
    "$transcripts" "$scratch/root/usr/bin" "$doc/examples" mandoc "$scratch/$page/kestorin.1" || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "the examples of the packaged $page/kestorin.1"
done

echo "package $(basename "$deb"): Depends: $depends"
