#!/usr/bin/env bash
# Builds trirefine and runs the tests: optimised with warnings as errors
# (every test), with AddressSanitizer + UndefinedBehaviorSanitizer (every
# test), with ThreadSanitizer (the threaded tests, whose suites are named
# Threads*), the golden cases on a portable build (baseline row kernel only),
# then everything with clang (warnings as errors, with the fuzz targets),
# running each fuzz target briefly. Run from anywhere; build trees go to
# build-ci/, build-sanitize/, build-tsan/, build-portable/ and build-fuzz/ in
# the repository.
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
  -DTRIREFINE_TSAN=ON -DTRIREFINE_RUNTIME_DISPATCH=OFF -DTRIREFINE_BENCH=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g"
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R '^Threads'

# The portable build: the row kernel for the baseline processor alone, as it
# is built where ifunc is missing (musl, macOS); the golden cases must pass
# byte for byte there too.
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=Release -DTRIREFINE_WERROR=ON \
  -DTRIREFINE_RUNTIME_DISPATCH=OFF -DTRIREFINE_BENCH=OFF
cmake --build build-portable -j "$jobs" --target trirefine
ctest --test-dir build-portable --output-on-failure -j "$jobs" -R '^golden/'

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTRIREFINE_WERROR=ON -DTRIREFINE_FUZZ=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g"
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
