#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it, and shows the
# difference. Run from the project folder; `scripts/check-format.sh --fix` rewrites instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${sources[@]}"
  exit 0
fi
status=0
for f in "${sources[@]}"; do
  if ! clang-format "$f" | diff -u --label "$f" --label "$f (clang-format)" "$f" - ; then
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
