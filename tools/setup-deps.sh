#!/usr/bin/env bash
# Installs the Debian packages that building and testing KAVRO needs, when any is missing.
# Runs apt-get through sudo when not run as root.
set -euo pipefail

packages=(cmake make g++ libargs-dev libgtest-dev nlohmann-json3-dev libeigen3-dev libssl-dev python3 python3-numpy python3-matplotlib python3-tk python3-vtk9 chromium snakemake "$@")
# Node.js and npm bundle the browser viewer (web/); a Node.js that came with its own npm is kept.
if ! command -v node > /dev/null || ! command -v npm > /dev/null; then
    packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    echo "Installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The viewer's npm packages, exactly as web/package-lock.json pins them; again only when the lock
# file changed since the last install.
web=$(dirname "$0")/../web
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.kavro-installed-lock"; then
    echo "Installing the viewer's npm packages (npm ci in web/)"
    (cd "$web" && npm ci --no-audit --no-fund)
    cp "$web/package-lock.json" "$web/node_modules/.kavro-installed-lock"
fi
