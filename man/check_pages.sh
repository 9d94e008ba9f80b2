#!/usr/bin/env bash
# Fails, naming the page and groff's words, when a manual page formats with a
# warning; passes when every page given formats cleanly.
set -uo pipefail
failed=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -Tutf8 -ww -z -rCHECKSTYLE=3 "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "$page:"
    echo "$warnings"
    failed=1
  fi
done
exit $failed
