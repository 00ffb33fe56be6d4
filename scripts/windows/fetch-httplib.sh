#!/usr/bin/env bash
# Puts the single header of cpp-httplib 0.11.4, as Debian's cpp-httplib source package holds it
# (its patches applied), into the cache folder
# ${ZORVIK_HTTPLIB_CACHE:-$HOME/.cache/zorvik/cpp-httplib-0.11.4}: httplib.h, for the Windows build
# of the push listener (header-only there; on Linux the packaged library is used). A complete
# copy is marked by a stamp file written last; with the stamp present the cache is reused.
# Prints the cache path on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${ZORVIK_HTTPLIB_CACHE:-$HOME/.cache/zorvik/cpp-httplib-0.11.4}
stamp=$cache/.zorvik-httplib-complete
want_stamp="cpp-httplib 0.11.4 header"

source "$here/cached-build.sh"
cached_build_reuse fetch-httplib "$cache" "$want_stamp" "$stamp" "$cache/httplib.h"
cached_build_require fetch-httplib apt-get dpkg-source

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-httplib.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
rm -rf "$cache"
mkdir -p "$cache"

debian_source_apt "$work" fetch-httplib
(cd "$work/src" && apt-get "${apt_private[@]}" -qq source cpp-httplib >/dev/null 2>&1) ||
  { echo "fetch-httplib: apt-get source cpp-httplib failed" >&2; exit 1; }
header=$(find "$work/src" -mindepth 2 -maxdepth 2 -path '*/cpp-httplib-0.11.4*/httplib.h' | head -n1)
[ -n "$header" ] || { echo "fetch-httplib: no cpp-httplib 0.11.4 source with httplib.h in $work/src" >&2; exit 1; }
grep -q 'CPPHTTPLIB_VERSION "0.11.4"' "$header" ||
  { echo "fetch-httplib: $header is not cpp-httplib 0.11.4" >&2; exit 1; }
cp "$header" "$cache/httplib.h"
echo "$want_stamp" >"$stamp"
echo "fetch-httplib: cpp-httplib 0.11.4 header in $cache"
echo "$cache"
