#!/usr/bin/env bash
# The effect of repeated passes: for each data set and radius, three passes
# one after another (each a --passes 1 run on the previous result, which is
# what a pass of --passes 3 does), with the sum-of-pairs score and the
# refiner's objective after each.
#
#   bench/pass_table.sh TRIREFINE TRIREFINE_SP OUT_DIR RADIUS DATA_DIR...
#
# Prints one table row per pass: data set, radius, pass, nodes changed,
# objective before and after, SP before and after, seconds.
set -euo pipefail
bin=$1 sp=$2 out=$3 radius=$4
shift 4
scoring=$(dirname "$0")/../examples/hoxd70.txt
mkdir -p "$out"
sp_of() { "$sp" "$1" "$scoring" | sed -n 's/^SP \(-\{0,1\}[0-9]*\).*/\1/p'; }
printf '| data set | r | pass | nodes changed | objective before | objective after | SP before | SP after | s |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for data in "$@"; do
  name=$(basename "$data")
  prev=$data/aln.fa
  for pass in 1 2 3; do
    next=$out/$name.r$radius.p$pass.fa
    start=$(date +%s.%N)
    line=$("$bin" --progress --passes 1 --output "$next" "$prev" "$data/tree.nwk" "$scoring" "$radius" 2>&1)
    end=$(date +%s.%N)
    # pass 1 of 1: C of K nodes changed, objective B -> A
    read -r changed nodes before after < <(sed -E 's/^pass 1 of 1: ([0-9]+) of ([0-9]+) nodes changed, objective (-?[0-9]+) -> (-?[0-9]+).*$/\1 \2 \3 \4/' <<<"$line")
    case $line in *"alignment unchanged"*) changed="$changed (same result)" ;; esac
    printf '| %s | %s | %s | %s of %s | %s | %s | %s | %s | %.1f |\n' "$name" "$radius" "$pass" "$changed" "$nodes" \
      "$before" "$after" "$(sp_of "$prev")" "$(sp_of "$next")" "$(echo "$end - $start" | bc)"
    prev=$next
  done
done
