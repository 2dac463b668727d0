#!/usr/bin/env bash
# Builds trirefine three times and runs the tests on each build: optimised
# with warnings as errors (every test), with AddressSanitizer +
# UndefinedBehaviorSanitizer (every test), and with ThreadSanitizer (the
# threaded tests, whose suites are named Threads*). Run from anywhere; build
# trees go to build-ci/, build-sanitize/ and build-tsan/ in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-ci -DCMAKE_BUILD_TYPE=Release -DTRIREFINE_WERROR=ON
cmake --build build-ci -j "$jobs"
ctest --test-dir build-ci --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIREFINE_WERROR=ON \
  -DTRIREFINE_SANITIZE=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g"
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIREFINE_WERROR=ON \
  -DTRIREFINE_TSAN=ON -DTRIREFINE_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g"
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^Threads'
