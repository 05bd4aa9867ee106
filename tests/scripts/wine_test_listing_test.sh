#!/usr/bin/env bash
# tests/scripts/wine_test_listing_test.sh SOURCE_DIR
# cmake/TalvinorWineTests.cmake turns what a cross-built test program lists under Wine into one
# CTest test per case. A stand-in emulator prints a listing as the Windows program does: CRLF
# line ends, the start-up line of gtest_main, parameter comments holding list separators and
# brackets, a disabled test. A program that cannot list its tests stops the run.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/emulator" <<'STUB'
#!/bin/sh
# emulator --dlls DIRS PROGRAM --gtest_list_tests
[ "$1" = --dlls ] && [ "$2" = "a b:" ] && [ "$4" = --gtest_list_tests ] || exit 3
[ -z "${LISTING_FAILS:-}" ] || { echo "wine: cannot start"; exit 5; }
printf 'Running main() from gtest_main.cc\r\n'
printf 'Suite.\r\n  First\r\n  DISABLED_Second\r\n'
printf 'Params/Table.\r\n  Case/0  # GetParam() = [a;b]\r\n  Case/1  # GetParam() = "x]"\r\n'
printf 'Typed/0.  # TypeParam = int\r\n  Works\r\n'
STUB
chmod +x "$work/emulator"
touch "$work/program.exe"
cat >"$work/list.cmake" <<LIST
include("$source_dir/cmake/TalvinorWineTests.cmake")
talvinor_write_wine_tests(EXECUTABLE "$work/program.exe" WORKING_DIR "$work"
  CTEST_FILE "$work/tests.cmake" TIMEOUT 10 EMULATOR "$work/emulator" --dlls "a b:"
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
LIST
cmake -P "$work/list.cmake"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The names CTest gets, each run alone through the emulator.
names=$(sed -n 's/^add_test(\[==\[\([^]]*\)\]==\].*/\1/p' "$work/tests.cmake")
expected='Suite.First
Suite.DISABLED_Second
Params/Table.Case/0
Params/Table.Case/1
Typed/0.Works'
[ "$names" = "$expected" ] || fail "the tests listed are
$names"
for name in $expected; do
  grep -qF "add_test([==[$name]==] [==[$work/emulator]==] [==[--dlls]==] [==[a b:]==] [==[$work/program.exe]==] [==[--gtest_filter=$name]==]" \
    "$work/tests.cmake" || fail "$name is not run alone through the emulator"
done
[ "$(grep -c 'DISABLED TRUE' "$work/tests.cmake")" -eq 1 ] &&
  grep 'DISABLED TRUE' "$work/tests.cmake" | grep -qF 'Suite.DISABLED_Second' ||
  fail "only Suite.DISABLED_Second is disabled"
[ "$(grep -c 'SKIP_REGULAR_EXPRESSION' "$work/tests.cmake")" -eq 5 ] || fail "a skipped case would pass"
! grep -q $'\r' "$work/tests.cmake" || fail "a carriage return reached a name"

if LISTING_FAILS=1 cmake -P "$work/list.cmake" >"$work/out" 2>&1; then
  fail "a program that cannot list its tests went unnoticed"
fi
grep -q 'cannot start' "$work/out" || fail "the listing's failure does not show its output"
echo "the Windows tests are listed one CTest test per case"
