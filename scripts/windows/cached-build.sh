# shellcheck shell=bash
# What the cached cross builds (build-qt.sh, build-sqlite.sh) share. Source this file; then
#   cached_build_reuse NAME CACHE WANT_STAMP STAMP OURS
# prints the reuse and the cache path and exits 0 when STAMP holds WANT_STAMP; exits 1 when
# CACHE holds files but not OURS (a file this build puts there first), so that nothing else is
# ever removed; returns otherwise (build it).
#   cached_build_require NAME TOOL...
# exits 1 naming the first tool missing.
#   debian_source_apt WORK NAME
# points apt at deb-src of the system's own Debian mirror and suite through a private list under
# WORK (so the system's apt configuration and lists stay as they are), refreshes that list, and
# leaves the apt options in the array apt_private and WORK/src made, for
#   (cd WORK/src && apt-get "${apt_private[@]}" source PACKAGE).
# NAME prefixes its messages. Exits when the system's lists name no Debian mirror.
cached_build_reuse() {
  local name=$1 cache=$2 want=$3 stamp=$4 ours=$5
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    echo "$name: reusing $cache"
    echo "$cache"
    exit 0
  fi
  if [ -d "$cache" ] && [ -n "$(ls -A "$cache")" ] && [ ! -f "$ours" ]; then
    echo "$name: $cache holds files that are not a build of this script; not removing it" >&2
    exit 1
  fi
}

cached_build_require() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool missing (run scripts/windows/install-deps.sh)" >&2; exit 1; }
  done
}

debian_source_apt() {
  local work=$1 name=$2 suite mirror
  . /etc/os-release
  suite=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
  mirror=$(apt-get indextargets --format '$(SITE)|$(CODENAME)|$(LABEL)|$(COMPONENT)' 2>/dev/null |
    awk -F'|' -v s="$suite" '$2 == s && $3 == "Debian" && $4 == "main" { print $1; exit }')
  if [ -z "$mirror" ]; then
    echo "$name: no Debian '$suite main' source in the system's apt lists (run apt-get update)" >&2
    exit 1
  fi
  mkdir -p "$work/apt/lists/partial" "$work/src"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" >"$work/apt/sources.list"
  apt_private=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o APT::Sandbox::User=root)
  echo "$name: fetching sources from $mirror $suite"
  apt-get "${apt_private[@]}" -qq update
}
