#!/usr/bin/env bash
# sign.sh FILE...: signs Windows programs in place (Authenticode, SHA-256) with osslsigncode,
# with the certificate and key of the PKCS#12 file ZORVIK_SIGN_PKCS12 whose password is the first
# line of the file ZORVIK_SIGN_PASSWORD_FILE (never on a command line, where other users of the
# machine could read it). ZORVIK_SIGN_TIMESTAMP_URL, when set, adds a timestamp from that server.
# Does nothing when ZORVIK_SIGN_PKCS12 is not set.
set -euo pipefail
[ -n "${ZORVIK_SIGN_PKCS12:-}" ] || exit 0
: "${ZORVIK_SIGN_PASSWORD_FILE:?ZORVIK_SIGN_PASSWORD_FILE names the file holding the password of ZORVIK_SIGN_PKCS12}"
[ -r "$ZORVIK_SIGN_PKCS12" ] || { echo "windows/sign: cannot read $ZORVIK_SIGN_PKCS12" >&2; exit 1; }
timestamp=()
[ -n "${ZORVIK_SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$ZORVIK_SIGN_TIMESTAMP_URL")
for file in "$@"; do
  signed=$file.signed
  rm -f "$signed"
  if ! osslsigncode sign -pkcs12 "$ZORVIK_SIGN_PKCS12" -readpass "$ZORVIK_SIGN_PASSWORD_FILE" -h sha256 \
    -n "Zorvik" "${timestamp[@]}" -in "$file" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "windows/sign: cannot sign $file" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv -f "$signed" "$file"
done
