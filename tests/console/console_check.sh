#!/usr/bin/env bash
# console_check.sh LAUNCHER PROBE WINE_RUN [ITS OPTIONS...]: the launcher, a console program in a
# terminal, starts the GUI probe without standard handles, with its own console's, and with a file; every
# line the probe prints must be on the console (Russian as characters, whatever the console's
# code page) or in the file as UTF-8 bytes, the console's code page must be as it was, and the
# probe's exit code must reach the launcher. Without handles, what the C runtime prints is left
# out: Wine's runtime cannot reopen those streams (Windows' can); the program's own lines count.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
windows() { printf 'Z:%s' "${1//\//\\}"; }
launcher=$1
probe=$2
shift 2
# The emulator as CMake gives it: wine-run with the build's DLL folders (the probe needs the
# runtime of the compiler that built it).
wineRun=("$@")
status=0
for mode in none console file; do
  printf '%q ' "${wineRun[@]}" "$(windows "$launcher")" "$mode" "$(windows "$work/$mode.txt")" \
    "$(windows "$probe")" >"$work/run"
  echo >>"$work/run"
  script -qec "bash $work/run" /dev/null </dev/null >"$work/terminal" 2>&1 ||
    { cat "$work/terminal"; exit 1; }
  [ -f "$work/$mode.txt" ] || { echo "$mode: the launcher wrote nothing:"; cat "$work/terminal"; exit 1; }
  shown="$work/$mode.txt"
  [ "$mode" != file ] || shown="$work/$mode.txt.bytes"
  lines=("проба вывода: «Тальвинор»" "проба ошибок")
  [ "$mode" = none ] || lines+=("probe stdout" "probe stderr" "probe cout")
  for line in "${lines[@]}"; do
    grep -qxF "$line" <(tr -d '\r' <"$shown") || { echo "$mode: missing: $line"; status=1; }
  done
  grep -qx 'exit=3' "$work/$mode.txt" || { echo "$mode: the exit code did not come through"; status=1; }
  grep -qx 'codepage=866' "$work/$mode.txt" || { echo "$mode: the console's code page changed"; status=1; }
  [ "$status" -eq 0 ] || { echo "--- $mode:"; cat "$work/$mode.txt"; [ "$mode" != file ] || cat "$shown"; }
done
exit "$status"
