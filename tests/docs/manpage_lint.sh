#!/bin/sh
# The manual page passes mandoc's lint with nothing to say. Exits 77
# (skipped) without mandoc, unless KESTORIN_REQUIRE_ALL_TESTS is set.
if ! command -v mandoc >/dev/null; then
    echo "mandoc is not installed"
    [ -n "${KESTORIN_REQUIRE_ALL_TESTS:-}" ] && exit 1
    exit 77
fi
said=$(mandoc -Tlint "$1" 2>&1)
status=$?
[ -n "$said" ] && printf '%s\n' "$said"
[ "$status" -eq 0 ] && [ -z "$said" ]
