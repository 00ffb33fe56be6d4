#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, testing and running the client.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git libcpp-httplib-dev
  qt6-base-dev qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite libsqlite3-dev nlohmann-json3-dev libicu-dev
  libgtest-dev libbenchmark-dev clang-14 libclang-rt-14-dev clang-format-14
  nftables iputils-ping iproute2 util-linux openssl xvfb x11-apps imagemagick sqlite3 python3 procps
  openbox trayer wmctrl xdotool desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
