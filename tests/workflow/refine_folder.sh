#!/usr/bin/env bash
# Runs the Snakemake workflow on a folder of small alignments and compares
# every result with what the program itself gives, or with an expected file
# worked out by hand. Exit 77 (skipped) when snakemake is not installed.
#   refine_folder.sh SNAKEFILE TRIREFINE EXAMPLES_DIR
set -euo pipefail
snakefile=$1 bin=$2 examples=$3
command -v snakemake >/dev/null || { echo "snakemake is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in=$work/in
mkdir -p "$in" "$work/direct"

cp "$examples/woodmouse.fa" "$in/wood.fa"
cp "$examples/woodmouse.nwk" "$in/wood.nwk"
gzip -c "$examples/woodmouse.fa" > "$in/packed.fa"
cp "$examples/woodmouse.nwk" "$in/packed.nwk"
# c stands one column to the left: the first pass moves its gap to the
# front, the second changes nothing and ends the run.
printf '>a\nACGTACGTAC\n>b\nACGTACGTAC\n>c\nCGTACGTAC-\n' > "$in/shift.fa"
printf '((a,b),c);\n' > "$in/shift.nwk"
cp "$examples/woodmouse.fa" "$in/lonely.fa"  # no tree beside it: no job

if ! snakemake -s "$snakefile" --cores 2 -d "$work" \
    --config alignments="$in" scoring="$examples/hoxd70.txt" trirefine="$bin" \
    output="$work/out" radius=3 passes=3 > "$work/snakemake.log" 2>&1; then
  cat "$work/snakemake.log"
  exit 1
fi

fail=0
check() {  # check NAME EXPECTED_FILE ACTUAL_FILE
  if ! cmp -s "$2" "$3"; then
    echo "FAIL: $1"; diff "$2" "$3" | head -20 || true; fail=1
  fi
}
"$bin" --quiet --passes 3 --output "$work/direct/wood.rfn" "$in/wood.fa" "$in/wood.nwk" "$examples/hoxd70.txt" 3
check "wood against a direct run" "$work/direct/wood.rfn" "$work/out/wood.fa.rfn"
check "packed against a direct run" "$work/direct/wood.rfn" "$work/out/packed.fa.rfn"
printf '>a\nACGTACGTAC\n>b\nACGTACGTAC\n>c\n-CGTACGTAC\n' > "$work/direct/shift.rfn"
check "shift refined" "$work/direct/shift.rfn" "$work/out/shift.fa.rfn"
printf '%s\n' "pass 1 of 3: 1 of 2 nodes changed, objective -4109 -> 3491" \
  "pass 2 of 3: 0 of 2 nodes changed, objective 3491 -> 3491, alignment unchanged" > "$work/direct/shift.log"
check "shift log" "$work/direct/shift.log" "$work/out/logs/shift.log"
if [ -e "$work/out/lonely.fa.rfn" ]; then echo "FAIL: an alignment without a tree was refined"; fail=1; fi
[ "$(ls "$work/out" | sort | tr '\n' ' ')" = "logs packed.fa.rfn shift.fa.rfn wood.fa.rfn " ] ||
  { echo "FAIL: unexpected outputs: $(ls "$work/out")"; fail=1; }
exit $fail
