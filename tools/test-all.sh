#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, then runs the threaded suites
# once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=${JOBS:-2}
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=ON -DVEXO_BUILD_TESTS=ON -DVEXO_WERROR=ON
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVEXO_TSAN=ON -DVEXO_BUILD_GUI=OFF -DVEXO_BUILD_TESTS=ON -DVEXO_WERROR=ON
cmake --build build-tsan -j"$jobs" --target tsan_suites
ctest --test-dir build-tsan --output-on-failure -L tsan
