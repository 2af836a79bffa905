#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test, runs the threaded suites once
# more under ThreadSanitizer, soaks the vexo command with random round trips
# (some interrupted, some on a full disk), and runs each fuzz target for a
# short while. Last, a hardened Release build is packaged and checked
# (RELRO, BIND_NOW, no lintian hardening tag), and gdb looks through vexo's
# and the window's memory at their exit for a key left behind.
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

# Random round trips through vexo; longer by hand: tools/soak.sh VEXO ROUNDS.
bash tools/soak.sh build-test/src/cli/vexo "${SOAK_ROUNDS:-40}"

# Every fuzz target over its seeds; longer by hand: tools/fuzz-smoke.sh SECONDS.
bash tools/fuzz-smoke.sh "${FUZZ_SECONDS:-20}"

# The programs as they ship: optimised, hardened, without sanitizers.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVEXO_BUILD_TESTS=OFF -DVEXO_BUILD_BENCH=ON -DVEXO_WERROR=ON
cmake --build build-release -j"$jobs" --target vexo vexosafe bench_window
bash tests/install/package_test.sh cpack build-release "$(sed -n 's/^project(VexoSafe VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" 1 1
bash tools/key-memory-check.sh build-release
