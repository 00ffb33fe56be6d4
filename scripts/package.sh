#!/usr/bin/env bash
# Builds the client and packs it as a Debian package: build/zorvik_VERSION_ARCH.deb.
# Install it with: sudo apt install ./build/zorvik_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh "$@"
(cd build && cpack -G DEB)
ls -1 build/zorvik_*.deb
