#!/usr/bin/env bash
# Puts the single header of cpp-httplib 0.11.4, as Debian's cpp-httplib source package holds it,
# into ${ZORVIK_HTTPLIB_CACHE:-$HOME/.cache/zorvik/cpp-httplib}/httplib.h for the Windows build
# of the push listener (header-only there; on Linux the packaged library is used). The source
# comes from the system's own Debian mirror through a private deb-src list, so the system's apt
# configuration stays as it is. Reuses the header when it is there. Prints the folder.
set -euo pipefail
cache=${ZORVIK_HTTPLIB_CACHE:-$HOME/.cache/zorvik/cpp-httplib}
if [ -f "$cache/httplib.h" ] && grep -q 'CPPHTTPLIB_VERSION "0.11.4"' "$cache/httplib.h"; then
  echo "$cache"
  exit 0
fi
. /etc/os-release
suite=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
mirror=$(apt-get indextargets --format '$(SITE)|$(CODENAME)|$(LABEL)|$(COMPONENT)' 2>/dev/null |
  awk -F'|' -v s="$suite" '$2 == s && $3 == "Debian" && $4 == "main" { print $1; exit }')
[ -n "$mirror" ] || { echo "fetch-httplib: no Debian '$suite main' source in the apt lists (apt-get update)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-httplib.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/apt/lists/partial" "$work/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" >"$work/apt/sources.list"
apt_private=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o APT::Sandbox::User=root)
apt-get "${apt_private[@]}" -qq update
(cd "$work/src" && apt-get "${apt_private[@]}" -qq source cpp-httplib=0.11.4+ds-1+deb12u1 >/dev/null)
header=$(find "$work/src" -maxdepth 2 -name httplib.h | head -n1)
[ -n "$header" ] || { echo "fetch-httplib: the source package holds no httplib.h" >&2; exit 1; }
mkdir -p "$cache"
cp "$header" "$cache/httplib.h"
echo "$cache"
