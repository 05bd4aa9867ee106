#!/usr/bin/env bash
# Installs what is missing, builds the program in build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/setup.sh
install_packages
configure build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(jobs_count)"
exec build/talvinor "$@"
