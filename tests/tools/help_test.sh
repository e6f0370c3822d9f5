#!/usr/bin/env bash
# Every tool (each executable in tools/) answers -h and --help with its usage
# and status 0 without setting up or building anything.  The tools run from a
# copy of tools/ in an otherwise empty tree (their root is the tree above
# them) with a bare environment, so no build folder variable leads elsewhere:
# afterwards nothing in the tree is new or changed, and every line printed is
# a line of the tool's own text (its opening comment).
#
#     tests/tools/help_test.sh TOOLS_DIR
set -euo pipefail
tools=${1:?usage: help_test.sh TOOLS_DIR}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -a "$tools" "$tree/tools"
listing() { (cd "$tree" && find . -printf '%p %s %T@\n' | sort); }
before=$(listing)

status=0
fail() { echo "FAIL: $*"; status=1; }
count=0
for tool in "$tree"/tools/*; do
  [ -f "$tool" ] && [ -x "$tool" ] || continue
  name=tools/$(basename "$tool")
  count=$((count + 1))
  for flag in --help -h; do
    if ! out=$(cd "$tree" && env -i PATH="$PATH" HOME="$HOME" "$tool" "$flag" 2>&1); then
      fail "$name $flag exits with a failure: $out"
      continue
    fi
    [ -n "$out" ] || fail "$name $flag prints nothing"
    while IFS= read -r line; do
      grep -qF -- "$line" "$tool" || { fail "$name $flag prints a line not in its text: $line"; break; }
    done <<<"$out"
  done
done
[ "$count" -gt 0 ] || fail "no tool in $tools"
after=$(listing)
[ "$before" = "$after" ] || fail "the tree changed: $(diff <(echo "$before") <(echo "$after") | head -20)"
[ $status -eq 0 ] && echo "$count tools answer --help and -h"
exit $status
