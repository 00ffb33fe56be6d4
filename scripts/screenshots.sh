#!/usr/bin/env bash
# Renders the login window, the dashboard, its settings page and its History page offscreen into
# docs/ (login.png, dashboard.png, dashboard-settings.png, history-*.png) from a sample record and
# journal.
set -euo pipefail
cd "$(dirname "$0")/.."
build_output=$(bash scripts/build.sh 2>&1) || { echo "$build_output" >&2; exit 1; }
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen build/bin/zorvik-screenshots docs/
ls -l docs/*.png
