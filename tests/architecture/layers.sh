#!/bin/sh
# The layers of src/, lowest first: a file may include headers of its own
# layer and of the layers below it, never of one above.
#
#   tests/architecture/layers.sh [SOURCE_DIR]
set -eu
src=${1:-$(dirname "$0")/../..}/src
layers="textio messages filter control"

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
        for used in $(sed -n 's/^#include "\([a-z_]*\)\/.*"/\1/p' "$file" | sort -u); do
            if [ "$(rank "$used")" -gt "$own" ]; then
                echo "$layer/$(basename "$file") includes from $used, a layer above it" >&2
                bad=1
            fi
        done
    done
done
[ $bad -eq 0 ] && echo "every include points down: $layers"
exit $bad
