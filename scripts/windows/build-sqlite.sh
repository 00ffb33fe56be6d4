#!/usr/bin/env bash
# Builds the SQLite C library 3.40.1 for 64-bit Windows (mingw-w64) from Debian's own sqlite3
# source package (its patches applied) and installs it into the cache folder
# ${ZORVIK_SQLITE_CACHE:-$HOME/.cache/zorvik/sqlite-3.40.1-mingw}: include/sqlite3.h and
# lib/libsqlite3.a, the amalgamation (sqlite3.c, made by the source's own tcl script) compiled
# as one static library. A complete install is marked by a stamp file written last; with the
# stamp present (and made with the same switches) the cache is reused and nothing is built.
# A missing stamp means a half or no build: the folder is removed and built again.
# Prints the cache path on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${ZORVIK_SQLITE_CACHE:-$HOME/.cache/zorvik/sqlite-3.40.1-mingw}
stamp=$cache/.zorvik-sqlite-complete
log=$cache.log
cc=x86_64-w64-mingw32-gcc-posix

# Thread-safe (the journal is used from several threads), no extension loading, strict quoting.
switches=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION=1 -DSQLITE_DQS=0 -DSQLITE_WIN32_MALLOC)
want_stamp="sqlite3 3.40.1 mingw-w64 ${switches[*]}"

source "$here/cached-build.sh"
cached_build_reuse build-sqlite "$cache" "$want_stamp" "$stamp" "$cache/include/sqlite3.h"
cached_build_require build-sqlite "$cc" x86_64-w64-mingw32-ar tclsh make gcc dpkg-source

started=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-sqlite-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
  echo "build-sqlite: $1 failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}
rm -rf "$cache" "$log"
mkdir -p "$(dirname "$cache")"
: >"$log"

# 1. The source, its Debian patches applied, from the system's own Debian mirror.
debian_source_apt "$work" build-sqlite
(cd "$work/src" && apt-get "${apt_private[@]}" -qq source sqlite3 >>"$log" 2>&1) || fail "apt-get source"
source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-3.40.1*' | head -1)
[ -f "${source_dir:-/nonexistent}/configure" ] || { echo "build-sqlite: no sqlite3 3.40.1 source in $work/src" >&2; exit 1; }

# 2. The amalgamation, made on this machine (its generator is a tcl script), then compiled with
#    mingw into a static library.
echo "build-sqlite: making sqlite3.c (log: $log)"
mkdir -p "$work/build"
(cd "$work/build" && "$source_dir/configure" --disable-tcl >>"$log" 2>&1) || fail "configure"
make -C "$work/build" sqlite3.c >>"$log" 2>&1 || fail "make sqlite3.c"
echo "build-sqlite: compiling with $cc"
mkdir -p "$cache/include" "$cache/lib"
"$cc" "${switches[@]}" -c "$work/build/sqlite3.c" -o "$work/build/sqlite3.o" >>"$log" 2>&1 || fail "compile"
x86_64-w64-mingw32-ar rcs "$cache/lib/libsqlite3.a" "$work/build/sqlite3.o"
cp "$work/build/sqlite3.h" "$work/build/sqlite3ext.h" "$cache/include/"
echo "$want_stamp" >"$stamp"

took=$(($(date +%s) - started))
printf 'build-sqlite: built and installed in %d s, %s\n' "$took" "$(du -sh "$cache" | cut -f1)"
echo "$cache"
