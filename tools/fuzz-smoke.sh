#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for
# SECONDS (default 20) over its seeds in fuzz/corpus/<target>/, failing on
# any crash, leak, timeout or sanitizer report. What a run finds is kept in a
# temporary folder, never in the seeds; a failing input is saved as
# build-fuzz/artifacts/<target>-crash-* (run the target on it to see the
# report again).
#
#   tools/fuzz-smoke.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=${JOBS:-2}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVEXO_BUILD_FUZZ=ON -DVEXO_BUILD_GUI=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-fuzz -j"$jobs"

mkdir -p build-fuzz/artifacts
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
failed=()
passed=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  mkdir -p "$found/$target"
  echo "fuzzing $target for ${seconds} s"
  if ! "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$target-" "$found/$target" "$seeds" \
    >"build-fuzz/artifacts/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 40 "build-fuzz/artifacts/$target.log"
  else
    passed=$((passed + 1))
    grep -E "^stat::number_of_executed_units|^stat::average_exec_per_sec" "build-fuzz/artifacts/$target.log" |
      tr '\n' ' '
    echo
  fi
done
((${#failed[@]} == 0)) || echo "fuzzing found failures in: ${failed[*]}" >&2
echo "fuzz: $passed passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
