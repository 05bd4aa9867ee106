#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds the whole suite with warnings as errors under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-test/, and runs it; then the fuzzers and
# the Debian package.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
install_packages test
# Formatting first: a diff fails the run before anything is built.
scripts/check-format.sh
configure build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVINOR_WERROR=ON -DTALVINOR_SANITIZE=ON -DTALVINOR_CONTRACTS=ON
cmake --build build-test -j "$(jobs_count)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$(jobs_count)" "$@"

# The fuzzers: a clang build of their own, each run for a bounded number of inputs.
CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVINOR_FUZZ=ON -DTALVINOR_WERROR=ON -DTALVINOR_CONTRACTS=ON
cmake --build build-fuzz -j "$(jobs_count)"
ctest --test-dir build-fuzz --output-on-failure -j "$(jobs_count)"

# The Debian package, from a plain Release build of its own.
scripts/check-package.sh
