#!/usr/bin/env bash
# Installs three independent protocol clients from the npm registry into a cache folder outside
# the repository, for scripts/check-independent-clients.sh. Needs node and npm and the network;
# ctest never runs this (its check skips when the clients are missing).
#
#   bash scripts/install-independent-clients.sh [FOLDER]   # default ~/.cache/zorvik/npm-clients
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/independent_clients.sh

folder=${1:-$(independent_clients_folder)}
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "install-independent-clients: node and npm are needed (Debian: apt-get install nodejs npm)" >&2
  exit 1
fi
mkdir -p "$folder"
[ -f "$folder/package.json" ] || echo '{"name": "zorvik-independent-clients", "private": true}' >"$folder/package.json"
npm install --prefix "$folder" --no-audit --no-fund --save-exact "${independent_client_packages[@]}"
echo "install-independent-clients: installed ${independent_client_packages[*]} in $folder"
