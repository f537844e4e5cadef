#!/usr/bin/env bash
# Signs each Windows program FILE in place with Authenticode (osslsigncode),
# when a certificate is given through the environment; without one it signs
# nothing and says so.
#   GBX_SIGN_CERT       the certificate (PEM or DER, its chain after it), or a
#                       PKCS#12 file (.pfx, .p12) holding certificate and key
#   GBX_SIGN_KEY        its private key (PEM or DER); not with a PKCS#12 file
#   GBX_SIGN_PASS       the key's (or the PKCS#12 file's) password, if any
#   GBX_SIGN_TIMESTAMP  an RFC 3161 time-stamp server's URL (optional): the
#                       signature then outlives the certificate
#   scripts/win32-sign.sh build-win32/x86_64/src/apps/gbx/gbx.exe
set -euo pipefail
[ $# -gt 0 ] || {
  echo "usage: scripts/win32-sign.sh FILE..." >&2
  exit 2
}
if [ -z "${GBX_SIGN_CERT:-}" ]; then
  echo "win32-sign: no certificate given (GBX_SIGN_CERT): $* not signed"
  exit 0
fi
command -v osslsigncode >/dev/null || {
  echo "win32-sign: osslsigncode is not installed" >&2
  exit 1
}
[ -r "$GBX_SIGN_CERT" ] || {
  echo "win32-sign: cannot read the certificate $GBX_SIGN_CERT" >&2
  exit 1
}
case "$GBX_SIGN_CERT" in
  *.pfx | *.p12) credentials=(-pkcs12 "$GBX_SIGN_CERT") ;;
  *)
    [ -n "${GBX_SIGN_KEY:-}" ] && [ -r "$GBX_SIGN_KEY" ] || {
      echo "win32-sign: GBX_SIGN_KEY names no readable key for $GBX_SIGN_CERT" >&2
      exit 1
    }
    credentials=(-certs "$GBX_SIGN_CERT" -key "$GBX_SIGN_KEY")
    ;;
esac
[ -n "${GBX_SIGN_TIMESTAMP:-}" ] && credentials+=(-ts "$GBX_SIGN_TIMESTAMP")
# The password reaches osslsigncode in a file only this user can read, not
# on its command line.
if [ -n "${GBX_SIGN_PASS:-}" ]; then
  password_file=$(mktemp)
  trap 'rm -f "$password_file"' EXIT
  printf '%s' "$GBX_SIGN_PASS" >"$password_file"
  credentials+=(-readpass "$password_file")
fi
for file in "$@"; do
  signed="$file.signed"
  rm -f "$signed"
  if ! osslsigncode sign "${credentials[@]}" -h sha256 -n Gambolix -in "$file" -out "$signed" \
    >"$signed.log" 2>&1 </dev/null; then
    echo "win32-sign: $file could not be signed:" >&2
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    exit 1
  fi
  mv "$signed" "$file"
  rm -f "$signed.log"
  echo "win32-sign: signed $file"
done
