#!/usr/bin/env bash
# Derives the generated inputs of the thread and speed benchmarks from the
# shared data sets (DATA, default ../shared/data from the repository root) into OUT
# (default build-bench/inputs):
#
#   n512-l2659  512 x 2659: four blocks of 2659 columns of the 128-sequence
#               simulation, stacked as 512 sequences; the tree joins four
#               renamed copies of its tree.
#   n008-l12000 8 x 12000: the first 12000 columns of the 8-sequence
#               simulation, with its tree.
#   n128-l2500  128 x 2500: the first 2500 columns of the 128-sequence
#               simulation, with its tree.
set -euo pipefail
cd "$(dirname "$0")/.."
data=${DATA:-../shared/data}
out=${1:-build-bench/inputs}
mkdir -p "$out/n512-l2659" "$out/n008-l12000" "$out/n128-l2500"

# One line per record: header, then the whole body.
flat() { awk '/^>/ { if (h) print h "\t" s; h = $1; s = ""; next } { s = s $0 } END { print h "\t" s }' "$1"; }

src=$data/sim-n128-l012000-high-mafft1
flat "$src/aln.fa" | awk -F'\t' -v w=2659 '
  { h[NR] = substr($1, 2); s[NR] = $2 }
  END { split("A B C D", tag, " ")
        for (b = 0; b < 4; ++b) for (i = 1; i <= NR; ++i) {
          print ">" tag[b + 1] "_" h[i]; body = substr(s[i], b * w + 1, w)
          for (p = 1; p <= length(body); p += 75) print substr(body, p, 75) } }' > "$out/n512-l2659/aln.fa"
tree=$(tr -d '\n' < "$src/tree.nwk" | sed 's/;$//')
{
  printf '(('
  for t in A B C D; do
    printf '%s' "$tree" | sed -E "s/([(,])(S[0-9]+)/\1${t}_\2/g"
    case $t in A) printf ',';; B) printf '),(';; C) printf ',';; esac
  done
  printf '));\n'
} > "$out/n512-l2659/tree.nwk"

# The first W columns of data set SRC, with its tree, into OUT.
firstColumns() {
  flat "$data/$1/aln.fa" | awk -F'\t' -v w="$2" '
    { print $1; body = substr($2, 1, w); for (p = 1; p <= length(body); p += 75) print substr(body, p, 75) }' \
    > "$3/aln.fa"
  cp "$data/$1/tree.nwk" "$3/tree.nwk"
}
firstColumns sim-n008-l120000-low-mafft1 12000 "$out/n008-l12000"
firstColumns sim-n128-l012000-high-mafft1 2500 "$out/n128-l2500"
echo "$out"
