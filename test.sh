#!/usr/bin/env bash
# ./test.sh [--linux-only] [ctest options...]
# Installs what is missing, checks the formatting, builds the whole suite with warnings as errors under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-test/, and runs it; then the fuzzers, the
# Windows suites under Wine (scripts/windows/build), the Debian package, and the same Linux suite and
# package check in a fresh Debian 13 root (scripts/debian13-stage).
# --linux-only: the suite and the package check alone (what the Debian 13 stage runs); the
# formatting is checked where the whole run is, by the same clang-format.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
linuxOnly=0
if [ "${1:-}" = --linux-only ]; then
  linuxOnly=1
  shift
fi
if [ "$linuxOnly" -eq 1 ]; then
  install_packages linux-test
else
  install_packages test
  # Formatting first: a diff fails the run before anything is built.
  scripts/check-format.sh
fi
configure build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVINOR_WERROR=ON -DTALVINOR_SANITIZE=ON -DTALVINOR_CONTRACTS=ON
cmake --build build-test -j "$(jobs_count)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$(jobs_count)" "$@"

if [ "$linuxOnly" -eq 1 ]; then
  scripts/check-package.sh
  exit 0
fi

# The fuzzers: a clang build of their own, each run for a bounded number of inputs.
CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVINOR_FUZZ=ON -DTALVINOR_WERROR=ON -DTALVINOR_CONTRACTS=ON
cmake --build build-fuzz -j "$(jobs_count)"
ctest --test-dir build-fuzz --output-on-failure -j "$(jobs_count)"

# The Windows program, built in Debian 13 (its root on another release, see scripts/windows/build):
# the library suites cross-built with MinGW and run under Wine (Qt, libzip and the rest build from
# Debian 13's sources once, into a cache outside the clone), the reports the Windows build writes
# compared with the Linux ones and read by the Python readers, and the smoke test of talvinor.exe,
# its console program and its MSI under Wine.
if [ "$(os_codename)" != trixie ] && [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the Windows program (on this release scripts/windows/build needs root for the Debian 13 root)"
else
  scripts/windows/build --no-qt --jobs "$(jobs_count)"
  ctest --test-dir build-windows-noqt --output-on-failure -j "$(jobs_count)"
  tests/windows/compare_reports.sh build-test/tests/report/write_worked_example \
    build-windows-noqt/tests/report/write_worked_example.exe
  scripts/windows/build --jobs "$(jobs_count)"
  tests/windows/gui_smoke.sh build-windows/talvinor-*-win64.zip build-test/talvinor
fi

# The Debian package, from a plain Release build of its own.
scripts/check-package.sh

# Debian 13: the Linux suite and the package once more, in a fresh root of that release.
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = trixie ]; then
  echo "This machine runs Debian 13: the suite above was its stage"
elif [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the Debian 13 stage (scripts/debian13-stage needs root)"
else
  scripts/debian13-stage --jobs "$(jobs_count)"
fi
