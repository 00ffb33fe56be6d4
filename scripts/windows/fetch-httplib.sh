#!/usr/bin/env bash
# Takes cpp-httplib's single header httplib.h (0.11.4, the release Debian 12 packages) from
# Debian's own cpp-httplib source package (its patches applied) into the cache folder
# ${ZORVIK_HTTPLIB_CACHE:-$HOME/.cache/zorvik/cpp-httplib}, for the push listener of the Windows
# build, which uses it header-only (Debian's binary package is split into a Linux shared library,
# of no use to mingw). A complete copy is marked by a stamp file written last; with the stamp
# present the cache is reused and nothing is fetched. Prints the cache path on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${ZORVIK_HTTPLIB_CACHE:-$HOME/.cache/zorvik/cpp-httplib}
stamp=$cache/.zorvik-httplib-complete
want_stamp="cpp-httplib 0.11.4 header-only"

source "$here/cached-build.sh"
cached_build_reuse fetch-httplib "$cache" "$want_stamp" "$stamp" "$cache/httplib.h"
cached_build_require fetch-httplib apt-get dpkg-source

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-httplib-fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
log=$work/fetch.log
fail() {
  echo "fetch-httplib: $1 failed:" >&2
  tail -n 40 "$log" >&2
  exit 1
}
: >"$log"

debian_source_apt "$work" fetch-httplib
(cd "$work/src" && apt-get "${apt_private[@]}" -qq source cpp-httplib >>"$log" 2>&1) || fail "apt-get source"
source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'cpp-httplib-0.11.4*' | head -1)
header=${source_dir:-/nonexistent}/httplib.h
[ -f "$header" ] || { echo "fetch-httplib: no cpp-httplib 0.11.4 httplib.h in $work/src" >&2; exit 1; }
grep -q '#define CPPHTTPLIB_VERSION "0.11.4"' "$header" ||
  { echo "fetch-httplib: $header is not release 0.11.4" >&2; exit 1; }

rm -rf "$cache"
mkdir -p "$cache"
cp "$header" "$cache/httplib.h"
[ -f "$source_dir/LICENSE" ] && cp "$source_dir/LICENSE" "$cache/LICENSE"
echo "$want_stamp" >"$stamp"
echo "fetch-httplib: httplib.h $(wc -l <"$cache/httplib.h") lines into $cache"
echo "$cache"
