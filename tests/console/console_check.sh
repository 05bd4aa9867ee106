#!/usr/bin/env bash
# console_check.sh WINE_RUN LAUNCHER PROBE: the launcher, a console program in a terminal,
# starts the GUI probe without standard handles; every line the probe prints must be on the
# launcher's console afterwards.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows() { printf 'Z:%s' "${1//\//\\}"; }
printf '%q %q %q %q\n' "$1" "$(windows "$2")" "$(windows "$3")" "$(windows "$work/console.txt")" \
  >"$work/run"
script -qec "bash $work/run" /dev/null </dev/null >"$work/terminal" 2>&1 ||
  { cat "$work/terminal"; exit 1; }
[ -f "$work/console.txt" ] || { echo "the launcher wrote nothing:"; cat "$work/terminal"; exit 1; }
status=0
for line in "probe stdout" "probe stderr" "probe cout"; do
  grep -qx "$line" "$work/console.txt" || { echo "missing on the console: $line"; status=1; }
done
[ "$status" -eq 0 ] || { echo "--- console:"; cat "$work/console.txt"; }
exit "$status"
