# Sourced by each tool right after its `set -euo pipefail`, with the tool's
# arguments: -h or --help among them prints the tool's opening comment (its
# usage) and exits 0, before anything is set up, configured or built.
for vela_usage_arg in "$@"; do
  case "$vela_usage_arg" in
    -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
  esac
done
unset vela_usage_arg
