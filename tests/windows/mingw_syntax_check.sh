#!/bin/sh
# mingw_syntax_check.sh COMPILER INCLUDE_DIR SOURCE
# Compiles SOURCE for 64-bit Windows, syntax only, with the project's warnings as errors.
# Exits 77 (skipped) when the cross compiler is not installed.
compiler=$1
include_dir=$2
source=$3
if ! command -v "$compiler" >/dev/null 2>&1; then
  echo "SKIP: $compiler is not installed"
  exit 77
fi
exec "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Werror \
  -I"$include_dir" "$source"
