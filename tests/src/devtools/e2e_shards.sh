#!/usr/bin/env bash
# Runs the end-to-end cases of one test program in shards at once, each on
# an X server and a session bus of its own: most of a case is the program
# starting and the waits between real clicks and keys, so the shards overlap
# their waits, while neither pointer, keyboard focus nor bus is shared.
# Every case runs; the exit status is non-zero when any shard fails.
#   e2e_shards.sh <test program> <shards>
set -uo pipefail
program=$1
shards=$2
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

pids=()
for ((i = 0; i < shards; i++)); do
  # Each shard looks for a free display from a number of its own, so that
  # two starting together do not race for the same one.
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    xvfb-run -a -n $((90 + 10 * i)) -s "-screen 0 1920x1080x24" dbus-run-session -- "$program" >"$logs/$i" 2>&1 &
  pids+=($!)
done
status=0
for ((i = 0; i < shards; i++)); do
  wait "${pids[i]}" || status=1
  echo "== shard $((i + 1)) of $shards"
  cat "$logs/$i"
done
exit $status
