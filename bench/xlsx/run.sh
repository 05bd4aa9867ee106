#!/usr/bin/env bash
# Builds the .xlsx benchmark in a Release build and runs each benchmark in its own process, so
# that the peak memory (peak_MiB, the process's maximum resident size; rise_MiB, its rise over
# what was resident before the measured work) belongs to that one. Ends with the two ratios
# the writer must meet: against libxlsxwriter (at most 0.2 with a thread per core on 8 cores or
# more, at most 0.45 with one thread) and against zlib alone (at most 1.5, one thread).
# Usage: bench/xlsx/run.sh [build folder, default build-bench] [filter, default all]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
filter=${2:-.}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target xlsx_bench >/dev/null
bench="$build/bench/xlsx/xlsx_bench"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for name in $("$bench" --benchmark_list_tests | grep -E -- "$filter"); do
  "$bench" --benchmark_filter="^${name}\$" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median ' | tee -a "$results"
done
echo "cores: $(nproc)"
awk '
  /^BM_Libxlsxwriter_FillAndWriteFile/ { peer = $2 }
  /^BM_Ours_FillAndWriteFile\/0/ { ours = $2 }
  /^BM_Ours_FillAndWriteFile\/1/ { one = $2 }
  /^BM_Ours_WritePackage/ { writer = $2 }
  /^BM_Zlib_DeflateSameXml/ { zlib = $2 }
  END {
    if (peer && ours) printf "ours / libxlsxwriter (fill and write the file, a thread per core): %.2f\n", ours / peer
    if (peer && one) printf "ours / libxlsxwriter (fill and write the file, one thread): %.2f\n", one / peer
    if (zlib && writer) printf "ours / zlib alone (package from the model, one thread): %.2f\n", writer / zlib
  }' "$results"
