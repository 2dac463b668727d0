#!/usr/bin/env bash
# Builds trirefine_bench in Release and runs it on one window of a data set.
#
#   bench/run.sh [DATA_DIR] [extra trirefine_bench options...]
#
# DATA_DIR holds aln.fa and tree.nwk; it defaults to
# ../shared/data/sim-n128-l012000-high-mafft1 seen from the repository root.
# Without such a directory the benchmark generates its window (fixed seed).
# The build tree goes to build-bench/ in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-../shared/data/sim-n128-l012000-high-mafft1}
[ $# -gt 0 ] && shift
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTRIREFINE_TESTS=OFF > /dev/null
cmake --build build-bench -j "$jobs" --target trirefine_bench

if [ -f "$data/aln.fa" ] && [ -f "$data/tree.nwk" ]; then
  exec build-bench/bench/trirefine_bench --aln "$data/aln.fa" --tree "$data/tree.nwk" \
    --scoring examples/hoxd70.txt "$@"
else
  echo "no aln.fa and tree.nwk in $data: generating the window" >&2
  exec build-bench/bench/trirefine_bench --scoring examples/hoxd70.txt "$@"
fi
