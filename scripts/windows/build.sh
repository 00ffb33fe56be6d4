#!/usr/bin/env bash
# Cross-builds the client for 64-bit Windows into build-windows/ (binaries in build-windows/bin/),
# against the cached Qt of scripts/windows/build-qt.sh (built first when the cache is missing).
# Extra arguments go to the configure step. Jobs: ZORVIK_JOBS (default: nproc).
# A first version: the project does not compile for Windows yet (see docs/windows-port.md).
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${ZORVIK_JOBS:-$(nproc)}
qt=$(scripts/windows/build-qt.sh | tail -n 1)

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
  -Dnlohmann_json_DIR="$PWD/$deps" "$@"
cmake --build build-windows --parallel "$jobs"
