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

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_stamp" ]; then
  echo "build-qt: reusing $cache"
  echo "$cache"
  exit 0
fi

# Only a folder of ours is removed: empty, or holding the toolchain copy made first below.
if [ -d "$cache" ] && [ -n "$(ls -A "$cache")" ] && [ ! -f "$cache/share/zorvik/toolchain-mingw.cmake" ]; then
  echo "build-qt: $cache holds files that are not a Qt build of this script; not removing it" >&2
  exit 1
fi

for tool in x86_64-w64-mingw32-g++-posix cmake ninja /usr/lib/qt6/libexec/moc; do
  command -v "$tool" >/dev/null || { echo "build-qt: $tool missing (run scripts/windows/install-deps.sh)" >&2; exit 1; }
done

started=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-qt-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# 1. The source: deb-src of the system's own Debian mirror and suite, in a private list so the
#    system's apt configuration and lists stay as they are.
. /etc/os-release
suite=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
mirror=$(apt-get indextargets --format '$(SITE)|$(CODENAME)|$(LABEL)|$(COMPONENT)' 2>/dev/null |
  awk -F'|' -v s="$suite" '$2 == s && $3 == "Debian" && $4 == "main" { print $1; exit }')
if [ -z "$mirror" ]; then
  echo "build-qt: no Debian '$suite main' source in the system's apt lists (run apt-get update)" >&2
  exit 1
fi
mkdir -p "$work/apt/lists/partial" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" >"$work/apt/sources.list"
apt_private=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o APT::Sandbox::User=root)
echo "build-qt: fetching the qt6-base source from $mirror $suite"
apt-get "${apt_private[@]}" -qq update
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
