#!/usr/bin/env bash
# Runs a test program under wine, and starts it once more when wine ended it
# with a failure before it wrote a byte. A test program writes before its
# first test, so such a run never reached one: with many programs starting
# at once (CI), wine has been seen to end one that way after a hundredth of
# a second, with nothing said. A program that fails again fails.
# Both streams still reach the caller as they come, each on its own.
# Usage: wine-start-again.sh PROGRAM [ARGUMENTS...]
set -u
seen=$(mktemp) || exit 1
trap 'rm -f "$seen"' EXIT
for attempt in 1 2; do
  exec 3> >(tee -a "$seen" >&2)
  errors=$!
  wine "$@" 2>&3 | tee -a "$seen"
  status=${PIPESTATUS[0]}
  exec 3>&-
  wait "$errors"
  if [ "$status" -eq 0 ] || [ -s "$seen" ] || [ "$attempt" -eq 2 ]; then exit "$status"; fi
  echo "wine-start-again.sh: wine ended $1 with status $status before it wrote anything; starting it once more" >&2
done
