#!/usr/bin/env bash
# Makes sure every Debian package the project needs is installed. As root it installs what is
# missing (apt-get update once, then apt-get install -y); otherwise it prints the exact command
# and stops, so nothing is half set up.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git ninja-build
  libbullet-dev librecast-dev libsdl2-dev libsdl2-mixer-dev libimgui-dev libepoxy-dev libglm-dev
  libsqlite3-dev nlohmann-json3-dev libcpp-httplib-dev libspdlog-dev libfmt-dev libcli11-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth mesa-utils libgl1-mesa-dri fonts-dejavu-core time
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y "${missing[@]}"
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
