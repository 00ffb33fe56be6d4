#!/usr/bin/env bash
# Cross-builds for 64-bit Windows into build-windows/: the client, zorvik-probe, zorvik-termsim
# (when it builds for Windows) and the core and platform tests (build-windows/tests/), against the
# cached Qt of scripts/windows/build-qt.sh (built first when the cache is missing), the cached SQLite
# of build-sqlite.sh and cpp-httplib's header of fetch-httplib.sh. Then
#   build-windows/dist/          the programs with the Qt and mingw DLLs, plugins and assets
#   build-windows/quit-helper/   zorvik-quit.exe with its DLLs, run by the installer before it copies
#   build-windows/zorvik-setup.exe  the per-user installer (NSIS) of dist/ (scripts/windows/package.sh)
# and the tests get their DLLs beside them. Extra arguments go to the configure step.
# Jobs: ZORVIK_JOBS (default 8). Signing: with ZORVIK_SIGN_PKCS12 and ZORVIK_SIGN_PASSWORD_FILE
# set (scripts/windows/sign.sh), the programs, the uninstaller and the installer are signed.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${ZORVIK_JOBS:-8}
started=$SECONDS
step_started=$SECONDS
step() { printf 'windows/build: %s took %ds\n' "$1" $((SECONDS - step_started)); step_started=$SECONDS; }

qt=$(scripts/windows/build-qt.sh | tail -n 1)
step "Qt ($qt)"
scripts/windows/build-sqlite.sh | tail -n 1 >/dev/null && step "SQLite"
scripts/windows/fetch-httplib.sh | tail -n 1 >/dev/null && step "cpp-httplib"

# nlohmann_json is header-only, but the config of Debian's package puts -isystem /usr/include
# on the command line, and the mingw compiler then takes glibc's headers. A package config of
# our own offers its headers alone.
deps=build-windows/deps/nlohmann_json
mkdir -p "$deps/include"
ln -sfn /usr/include/nlohmann "$deps/include/nlohmann"
cp /usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake "$deps/"
cat >"$deps/nlohmann_jsonConfig.cmake" <<'CONFIG'
# Debian's nlohmann/json headers, without /usr/include (for the mingw cross build).
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/include")
endif()
CONFIG

"$qt/bin/qt-cmake" -G Ninja -S . -B build-windows -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -Dnlohmann_json_DIR="$PWD/$deps" "$@" >build-windows/configure.log 2>&1 ||
  { cat build-windows/configure.log >&2; exit 1; }
step "configure"
cmake --build build-windows --parallel "$jobs"
step "build"

# dist/: what the installer installs, runnable in place.
dist=build-windows/dist
rm -rf "$dist"
mkdir -p "$dist/assets"
for program in zorvik zorvik-quit zorvik-probe zorvik-termsim; do
  [ -f "build-windows/bin/$program.exe" ] && cp "build-windows/bin/$program.exe" "$dist/"
done
cp -r assets/common "$dist/assets/"
scripts/windows/deploy.sh "$dist" "$qt"
# The debugging information stays in build-windows/bin; the installed copies go without it.
find "$dist" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
scripts/windows/sign.sh "$dist"/*.exe
helper=build-windows/quit-helper
rm -rf "$helper"
mkdir -p "$helper"
cp "$dist/zorvik-quit.exe" "$helper/"
ZORVIK_DEPLOY_PLUGINS=no scripts/windows/deploy.sh "$helper" "$qt"
x86_64-w64-mingw32-strip --strip-unneeded "$helper"/*.dll
scripts/windows/deploy.sh build-windows/tests "$qt"
scripts/windows/deploy.sh build-windows/bin "$qt"
step "DLLs and plugins${ZORVIK_SIGN_PKCS12:+, programs signed}"

version=$(sed -n 's/^project(Zorvik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
scripts/windows/package.sh "$dist" "$helper" build-windows/zorvik-setup.exe "$version"
step "installer"
printf 'windows/build: %s (%s), %s; %ds in all\n' build-windows/zorvik-setup.exe \
  "$(du -h build-windows/zorvik-setup.exe | cut -f1)" "$dist/" $((SECONDS - started))
