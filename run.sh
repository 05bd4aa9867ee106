#!/usr/bin/env bash
# Installs what building and running needs, builds the program alone in build/ (no tests, no
# benchmarks) and starts it in the per-user folder; arguments replace --user-folder.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
install_packages
configure build -DCMAKE_BUILD_TYPE=Release -DTALVINOR_BUILD_TESTS=OFF -DTALVINOR_BUILD_BENCH=OFF
cmake --build build -j "$(jobs_count)"
# Reports and data files go where the user keeps documents, not into the source tree.
if [ "$#" -eq 0 ]; then
  set -- --user-folder
fi
exec build/talvinor "$@"
