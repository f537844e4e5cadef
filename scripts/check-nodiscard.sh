#!/usr/bin/env bash
# Checks that every status our headers declare is [[nodiscard]], so that the
# compiler refuses a call that drops one: each function returning bool, and
# the Run... functions and ProcessStatus, which return the program's status.
# Statuses of their own type (Status, SurfaceResult, DeviceOpenResult,
# ExtractResult) are nodiscard as types. A few answers may be skipped by
# design; they are listed below with the reason. GCC does not warn about a
# dropped answer of a virtual function: clang-tidy (scripts/tidy.sh) does.
# No clang-tidy check holds this itself: bugprone-unused-return-value looks
# only at the functions it is given by name, and modernize-use-nodiscard only
# at const member functions. Prints every declaration that breaks the rule
# and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# Answers a caller may skip:
#   ErrorBox, InfoBox       return their condition, for `if (ErrorBox(...))`
#   Fail, FailWith          always false, for `return reader.Fail(...)`
#   Frame                   says whether the frame rate figure was renewed
#   Seek, Skip              fail only for a negative position
#   PlayWave                a sound that cannot play is silent
#   ListenToForeignWindow   off X11 the show goes on without those events
skippable='ErrorBox|InfoBox|Fail|FailWith|Frame|Seek|Skip|PlayWave|ListenToForeignWindow'
# Headers not yet held to the rule.
pending='^$'

status=0
while IFS= read -r header; do
  awk -v file="$header" -v skip="^($skippable)$" '
    {
      line = $0
      if (match(line, /^[ \t]*((static|virtual|inline|explicit|constexpr|friend) )*(bool|int|int32_t) [A-Z][A-Za-z0-9_]*\(/)) {
        decl = substr(line, RSTART, RLENGTH - 1)
        n = split(decl, words, /[ \t]+/)
        name = words[n]
        type = words[n - 1]
        status = type == "bool" || name ~ /^Run[A-Z]/ || name == "ProcessStatus"
        marked = index(line, "[[nodiscard]]") || previous ~ /\[\[nodiscard\]\][ \t]*$/
        if (status && !marked && name !~ skip) {
          printf "%s:%d: %s returns a status without [[nodiscard]]\n", file, NR, name
          found = 1
        }
      }
      previous = line
    }
    END { exit found }' "$header" || status=1
done < <(find src -name '*.h' | sort | grep -Ev "$pending")

if [ "$status" -ne 0 ]; then
  echo "check-nodiscard: mark these [[nodiscard]], or list them as skippable with the reason" >&2
  exit 1
fi
echo "every status our headers declare is nodiscard"
