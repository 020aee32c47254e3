#!/usr/bin/env bash
# Sets up (packages), builds the release preset and installs the game under a prefix (default
# ~/.local): bin/metrobrawl, share/metrobrawl/ (levels, city, settings, sounds), a desktop entry and
# its icon.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="${1:-$HOME/.local}"
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target metrobrawl mb_sounds
cmake --install build/release --prefix "$prefix" >/dev/null
echo "installed: $prefix/bin/metrobrawl"
