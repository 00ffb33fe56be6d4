#!/usr/bin/env bash
# deploy.sh DIR [QT]: copies next to the .exe files in DIR what they need to run on Windows (and
# under wine): the Qt DLLs they link (and those these link), the plugins platforms/ (qwindows,
# qoffscreen, qminimal), tls/, styles/, imageformats/, and the mingw runtime DLLs
# (libstdc++-6, libgcc_s_seh-1, libwinpthread-1). Windows' own DLLs are left out.
# QT defaults to the cache of build-qt.sh. ZORVIK_DEPLOY_PLUGINS=no leaves the plugins out (a
# console program of Qt Core and Network needs none).
set -euo pipefail
dir=${1:?usage: deploy.sh DIR [QT]}
qt=${2:-${ZORVIK_QT_CACHE:-$HOME/.cache/zorvik/qt-6.4.2-mingw}}
search=("$qt/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

for plugins in platforms tls styles imageformats; do
  [ "${ZORVIK_DEPLOY_PLUGINS:-yes}" = no ] && break
  [ -d "$qt/plugins/$plugins" ] || continue
  mkdir -p "$dir/$plugins"
  cp -u "$qt/plugins/$plugins"/*.dll "$dir/$plugins/"
done

# The DLLs a PE file imports, by name.
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

declare -A seen=()
queue=()
while IFS= read -r -d '' pe; do queue+=("$pe"); done < <(find "$dir" \( -name '*.exe' -o -name '*.dll' \) -print0)
while [ ${#queue[@]} -gt 0 ]; do
  pe=${queue[0]}
  queue=("${queue[@]:1}")
  while IFS= read -r name; do
    key=${name,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for d in "${search[@]}"; do
      found=$(find "$d" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
      if [ -n "$found" ]; then
        cp -u "$found" "$dir/"
        queue+=("$dir/$(basename "$found")")
        break
      fi
    done
  done < <(imports "$pe")
done
