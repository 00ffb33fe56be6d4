#!/usr/bin/env bash
# Builds qtbase 6.4.2 for 64-bit Windows (mingw-w64) from Debian's own qt6-base source package and
# installs it into the cache folder ${ZORVIK_QT_CACHE:-$HOME/.cache/zorvik/qt-6.4.2-mingw}.
# A complete install is marked by a stamp file written last; with the stamp present (and made with
# the same switches) the cache is reused and nothing is built. A missing stamp means a half or no
# build: the folder is removed and built again. The build folder is temporary and removed.
# Jobs: ZORVIK_JOBS (default: nproc). Prints the cache path on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${ZORVIK_QT_CACHE:-$HOME/.cache/zorvik/qt-6.4.2-mingw}
jobs=${ZORVIK_JOBS:-$(nproc)}
stamp=$cache/.zorvik-qt-complete
log=$cache.log

# The switches, as found to work on Debian 12 (docs: shared notes on Windows): the host moc/rcc/uic
# of the installed qt6-base-dev-tools (same version); the dfsg source lacks the bundled sqlite and
# wintab.h; print support and D-Bus are not needed. OpenGL stays at its default: without it the
# Windows platform plugin of 6.4.2 does not compile.
switches=(
  -DCMAKE_BUILD_TYPE=Release
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DBUILD_SHARED_LIBS=ON
  -DFEATURE_sql_sqlite=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_dbus=OFF
)
want_stamp="qtbase 6.4.2 mingw-w64 ${switches[*]}"

source "$here/cached-build.sh"
# Ours: the toolchain copy made first below.
cached_build_reuse build-qt "$cache" "$want_stamp" "$stamp" "$cache/share/zorvik/toolchain-mingw.cmake"
cached_build_require build-qt x86_64-w64-mingw32-g++-posix cmake ninja /usr/lib/qt6/libexec/moc

started=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-qt-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# 1. The source, from the system's own Debian mirror.
debian_source_apt "$work" build-qt
(cd "$work/src" && apt-get "${apt_private[@]}" -qq source --download-only qt6-base >/dev/null)
orig=$(ls "$work"/src/qt6-base_6.4.2*.orig.tar.xz)
tar -xf "$orig" -C "$work/src"
source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qtbase*' | head -1)
[ -f "$source_dir/CMakeLists.txt" ] || { echo "build-qt: no qtbase source in $orig" >&2; exit 1; }

# 2. Configure, build, install into a fresh cache folder. The toolchain file is copied into the
#    cache because the installed qt.toolchain.cmake loads it by its absolute path.
rm -rf "$cache" "$log"
mkdir -p "$cache/share/zorvik"
cp "$here/toolchain-mingw.cmake" "$cache/share/zorvik/toolchain-mingw.cmake"
fail() {
  echo "build-qt: $1 failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}
echo "build-qt: configuring (log: $log)"
cmake -G Ninja -S "$source_dir" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$cache/share/zorvik/toolchain-mingw.cmake" \
  -DCMAKE_INSTALL_PREFIX="$cache" "${switches[@]}" >>"$log" 2>&1 || fail "configure"
echo "build-qt: building with $jobs jobs"
cmake --build "$work/build" --parallel "$jobs" >>"$log" 2>&1 || fail "build"
cmake --install "$work/build" >>"$log" 2>&1 || fail "install"
echo "$want_stamp" >"$stamp"

took=$(($(date +%s) - started))
printf 'build-qt: built and installed in %dm %02ds (%d s, %s jobs), %s\n' \
  $((took / 60)) $((took % 60)) "$took" "$jobs" "$(du -sh "$cache" | cut -f1)"
echo "$cache"
