#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root), then the
# page's npm packages. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libmicrohttpd-dev libssl-dev zlib1g-dev
  nlohmann-json3-dev libbrotli-dev brotli libgtest-dev googletest
  clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  nodejs npm chromium xvfb xauth x11-utils xdotool xclip imagemagick python3 poppler-utils
  desktop-file-utils pandoc
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The machine may bring its own node and npm; Debian's are only a fallback.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<< "${missing[*]}"
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# No tool may download a browser of its own: tests use Debian's chromium.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
