#!/usr/bin/env bash
# Runs a script with vela_wine_host and with zephost on one build, each in
# a folder of its own under WORK, and compares what they wrote.
#
#   run_both.sh HOST ZEPHOST MODULE SCRIPT WORK
set -euo pipefail
host=$1 zephost=$2 module=$3 script=$4 work=$5
name=$(basename "$script")
rm -rf "$work" && mkdir -p "$work/host" "$work/zephost"
cp "$script" "$work/host/$name"
cp "$script" "$work/zephost/$name"
(cd "$work/host" && "$host" "$module" "$name" trace.txt >stdout.txt 2>stderr.txt) ||
  { echo "run_both: vela_wine_host failed (status $?)" >&2; cat "$work/host/stderr.txt" >&2; exit 1; }
(cd "$work/zephost" && "$zephost" --module "$module" --trace trace.txt "$name" >stdout.txt 2>stderr.txt) ||
  { echo "run_both: zephost failed (status $?)" >&2; cat "$work/zephost/stderr.txt" >&2; exit 1; }
"$(dirname "$0")/compare-runs" "$work/zephost" "$work/host" zephost vela_wine_host
echo "run_both: $name: vela_wine_host and zephost wrote the same ($(wc -l <"$work/zephost/trace.txt") trace lines)"
