#!/bin/sh
# The layers of src/, lowest first: a file may include headers of its own
# layer and of the layers below it, never of one above. The host takes of
# encoding only what text is held in (text_encoding.h) and the UTF-8
# encoder (utf8.h), not the converter.
#
#   tests/architecture/layers.sh [SOURCE_DIR]
set -eu
src=${1:-$(dirname "$0")/../..}/src
layers="vectors encoding host scan textio messages filter control"

rank() {
    n=0
    for l in $layers; do
        [ "$l" = "$1" ] && { echo $n; return; }
        n=$((n + 1))
    done
    echo "unknown layer: $1" >&2
    exit 2
}

bad=0
for dir in "$src"/*/; do
    layer=$(basename "$dir")
    own=$(rank "$layer")
    for file in "$dir"*; do
        # Every project include names its layer first: "filter/header.h".
        for used in $(sed -n 's/^#include "\([a-z_]*\/[^"]*\)".*/\1/p' "$file" | sort -u); do
            from=${used%%/*}
            if [ "$(rank "$from")" -gt "$own" ]; then
                echo "$layer/$(basename "$file") includes from $from, a layer above it" >&2
                bad=1
            fi
            case "$layer:$used" in
            host:encoding/text_encoding.h | host:encoding/utf8.h) ;;
            host:encoding/*)
                echo "$layer/$(basename "$file") includes $used: of encoding the host takes only text_encoding.h and utf8.h" >&2
                bad=1
                ;;
            esac
        done
    done
done
[ $bad -eq 0 ] && echo "every include points down: $layers"
exit $bad
