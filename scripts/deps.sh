#!/bin/bash
# Installs the packages that building, running, testing and packaging
# (dpkg-dev and file, for CPack's Depends line) need, when any is missing
# (Debian 12; run as root or with sudo available).
set -euo pipefail
packages=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6 qt6-translations-l10n
  qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  firebird-dev firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libsodium-dev libxlsxwriter-dev unzip
  poppler-utils
  dpkg-dev file
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Устанавливаются пакеты: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
