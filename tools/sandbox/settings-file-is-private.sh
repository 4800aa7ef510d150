#!/bin/sh
# Starts the sandbox with --config under a permissive umask and checks that the settings file it
# writes (which holds the consumer secret) is readable by its owner alone.
set -eu
sandbox=$1
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
umask 022
"$sandbox" --port 0 --data "$dir/data" --config "$dir/settings.conf" --quiet >/dev/null 2>&1 &
pid=$!
i=0
while [ ! -s "$dir/settings.conf" ] && [ $i -lt 300 ]; do
  kill -0 "$pid" 2>/dev/null || { echo "the sandbox did not start"; exit 1; }
  sleep 0.1
  i=$((i + 1))
done
[ -s "$dir/settings.conf" ] || { echo "no settings file written"; exit 1; }
grep -q '^twitter.consumerSecret = ' "$dir/settings.conf" || { echo "the settings name no consumer secret"; exit 1; }
mode=$(stat -c %a "$dir/settings.conf")
[ "$mode" = 600 ] || { echo "settings file mode $mode, not 600"; exit 1; }
