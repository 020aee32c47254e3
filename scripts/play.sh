#!/usr/bin/env bash
# Sets up (packages), builds the release preset and starts the game with the local remote
# configuration service beside it on a loopback port; the service stops when the game exits. Extra
# arguments go to the game, e.g. scripts/play.sh --level 3 (the service's flags are in
# tools/configserver/flags.json and can be edited while the game runs).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target metrobrawl mb_sounds configserver

port_file=$(mktemp)
./build/release/tools/configserver/configserver --flags tools/configserver/flags.json --port 0 \
    --port-file "$port_file" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$port_file"' EXIT
for _ in $(seq 100); do
    [ -s "$port_file" ] && break
    kill -0 "$server" 2>/dev/null || { echo "play.sh: the configuration service did not start" >&2; exit 1; }
    sleep 0.05
done
[ -s "$port_file" ] || { echo "play.sh: the configuration service did not report its port" >&2; exit 1; }
./build/release/app/metrobrawl --remote-config "http://127.0.0.1:$(cat "$port_file")" "$@"
