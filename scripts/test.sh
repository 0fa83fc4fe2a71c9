#!/usr/bin/env bash
# Builds everything and passes every test suite: the normal suite (with the
# desktop tests under Xvfb), the AddressSanitizer + UndefinedBehaviorSanitizer
# suite, and short fixed runs of every fuzz target. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== normal build and tests =="
cmake --preset dev
cmake --build --preset dev -j"$jobs"
ctest --preset dev -j"$jobs"

echo "== sanitizer build and tests =="
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

echo "== fuzz targets, short fixed runs =="
cmake --preset fuzz
cmake --build --preset fuzz -j"$jobs"
ctest --preset fuzz

echo "all suites passed"
