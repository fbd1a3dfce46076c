#!/usr/bin/env bash
# Installs the Debian packages that building and testing KAVRO needs, when any is missing.
# Runs apt-get through sudo when not run as root.
set -euo pipefail

packages=(cmake make g++ libargs-dev libgtest-dev nlohmann-json3-dev libeigen3-dev python3 python3-numpy python3-matplotlib python3-tk python3-vtk9 "$@")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
