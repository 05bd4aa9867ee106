#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it, and shows the
# difference. Run from the project folder; `scripts/check-format.sh --fix` rewrites instead.
# The formatter is the one version scripts/setup.sh names (CLANG_FORMAT), called by that name:
# another version formats some lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
command -v "$CLANG_FORMAT" >/dev/null || { echo "$CLANG_FORMAT is missing; ./test.sh installs it" >&2; exit 1; }
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if [ "${1:-}" = "--fix" ]; then
  "$CLANG_FORMAT" -i "${sources[@]}"
  exit 0
fi
status=0
for f in "${sources[@]}"; do
  if ! "$CLANG_FORMAT" "$f" | diff -u --label "$f" --label "$f ($CLANG_FORMAT)" "$f" - ; then
    status=1
  fi
done
# Constants are lowerCamel like every other name (docs/ARCHITECTURE.md, Conventions).
if grep -nE '\b(const|constexpr)\b[^=;(]*\bk[A-Z][A-Za-z0-9]*\s*(=|\{|\[)' "${sources[@]}"; then
  echo "Constants are named lowerCamel, without a k prefix" >&2
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "Formatting differs from .clang-format; run scripts/check-format.sh --fix" >&2
fi
exit "$status"
