#!/usr/bin/env bash
# Installs what the Windows cross-build needs on Debian 12: the mingw-w64 compilers (the -posix
# ones, for std::thread and std::mutex), wine64 to run the .exe files, nsis for the installer,
# Xvfb/xdotool/imagemagick for GUI runs under wine, osslsigncode and openssl to sign the programs
# and the installer (and, in the test run, to make a throw-away certificate and check the
# signatures), and the Linux Qt 6.4.2 host tools (moc, rcc, uic) that the cross-built Qt uses.
# Quiet when nothing is missing.
set -euo pipefail
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 nsis xvfb xdotool imagemagick osslsigncode openssl
  cmake ninja-build xz-utils ca-certificates
  qt6-base-dev qt6-base-dev-tools nlohmann-json3-dev
  tcl make gcc dpkg-dev  # the SQLite amalgamation of build-sqlite.sh
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "windows/install-deps: installing ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  --no-install-recommends "${missing[@]}" >/dev/null
