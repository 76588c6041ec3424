#!/usr/bin/env bash
# Installs, with apt, the Debian packages that building, running and testing need.
# Only what is missing is installed, so a second run is quick and needs no network.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
  libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libbz2-dev libcurl4-openssl-dev libzip-dev zlib1g-dev
  sqlite3 bzip2 binutils
  libjpeg62-turbo-dev libhunspell-dev hunspell-en-us libsane-dev
  fonts-dejavu-core
  xvfb xauth
  python3-pyftpdlib
  poppler-utils
  pandoc python3
  qt6-multimedia-dev
  libgmime-3.0-dev python3-vobject
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
