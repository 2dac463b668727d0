#!/usr/bin/env bash
# Builds trirefine twice (optimised with warnings as errors, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole test suite
# on each build. Run from anywhere; build trees go to build-ci/ and
# build-sanitize/ in the repository.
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
