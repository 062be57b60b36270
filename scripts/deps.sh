#!/usr/bin/env bash
# Installs the Debian packages Nerix builds, tests and runs with; skips what is already there.
set -euo pipefail
packages=(
  g++ clang clang-format cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-multimedia-dev libpulse-dev libsndfile1-dev
  pulseaudio pulseaudio-utils sox
  xvfb xauth x11-apps imagemagick libxtst6
  ncompress
  desktop-file-utils shared-mime-info dpkg-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
