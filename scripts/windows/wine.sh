# shellcheck shell=bash
# Running Windows programs under wine. Source this file; then run_wine PROGRAM.exe [ARGS...].
# The wine prefix is ZORVIK_WINEPREFIX (default ~/.cache/zorvik/wineprefix), made on first use
# (about 10 s). Wine's own messages are silenced unless WINEDEBUG is set.
#
# Wine hands a Windows program the Unix environment except the QT_* (and VK_*) variables. So
# run_wine passes those itself, through "cmd /c set NAME=VALUE&& PROGRAM ARGS" (wine's cmd takes no
# quotes there: the program path, the arguments and the values must hold no space nor any of
# "&|<>^), and always sets QT_FORCE_STDERR_LOGGING=1: without a console
# window Qt would send qDebug and the QtTest log to OutputDebugString, which nobody reads.
# With QT_QPA_PLATFORM=offscreen it also points QT_QPA_FONTDIR at the DejaVu fonts (the offscreen
# plugin reads font files itself), unless that is set.
zorvik_wine=/usr/lib/wine/wine64
export WINEPREFIX=${ZORVIK_WINEPREFIX:-$HOME/.cache/zorvik/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}  # no Mono/Gecko install prompts

# windows_path PATH: Z:\... for an absolute Unix path, backslashes for a relative one.
windows_path() {
  local p=$1
  [[ $p == /* ]] && p="Z:$p"
  printf '%s' "${p//\//\\}"
}

run_wine() {
  if [ ! -x "$zorvik_wine" ]; then
    echo "wine64 missing (run scripts/windows/install-deps.sh)" >&2
    return 1
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$zorvik_wine" wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
  fi
  local -A qt_env=([QT_FORCE_STDERR_LOGGING]=1)
  local name line="" arg
  while IFS= read -r name; do qt_env[$name]=${!name}; done < <(compgen -e | grep '^QT_' || true)
  if [ "${qt_env[QT_QPA_PLATFORM]:-}" = offscreen ] && [ -z "${qt_env[QT_QPA_FONTDIR]:-}" ] &&
    [ -d /usr/share/fonts/truetype/dejavu ]; then
    qt_env[QT_QPA_FONTDIR]=$(windows_path /usr/share/fonts/truetype/dejavu)
  fi
  for name in "${!qt_env[@]}"; do line+="set $name=${qt_env[$name]}&& "; done
  local word
  for word in "$@" "${qt_env[@]}"; do
    if [[ $word =~ [[:space:]\"\&\|\<\>\^] ]]; then
      echo "run_wine: cannot pass '$word' through cmd (no spaces nor \"&|<>^)" >&2
      return 2
    fi
  done
  line+=$(windows_path "$1")
  shift
  for arg in "$@"; do line+=" $arg"; done
  "$zorvik_wine" cmd /c "$line"
}
