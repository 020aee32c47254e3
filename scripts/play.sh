#!/usr/bin/env bash
# Sets up (packages), builds the release preset and starts the game. Extra arguments go to the
# game, e.g. scripts/play.sh --level 3
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target metrobrawl mb_sounds
exec ./build/release/app/metrobrawl "$@"
