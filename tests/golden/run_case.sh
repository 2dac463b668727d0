#!/usr/bin/env bash
# Runs one golden case and compares it byte for byte with its expected files.
#
#   run_case.sh TRIREFINE CASE_DIR
#
# CASE_DIR holds the inputs (aln.fa, tree.nwk, scores.txt; a case about a
# missing file lacks it), radius.txt (the fourth argument as typed) and
# expected/ with the exit status, the whole standard error and the output
# file. The inputs are copied to a fresh directory and the program runs there
# as `trirefine aln.fa tree.nwk scores.txt RADIUS`; standard output must stay
# empty. The expected files were computed by an independent implementation:
# a difference is a fault to find, never a file to update.
set -u
bin=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in aln.fa tree.nwk scores.txt; do
  if [ -f "$case_dir/$f" ]; then cp "$case_dir/$f" "$work/"; fi
done
radius=$(cat "$case_dir/radius.txt")
(cd "$work" && "$bin" aln.fa tree.nwk scores.txt "$radius" > stdout 2> stderr < /dev/null; echo $? > status)

fail=0
if ! cmp -s "$work/status" "$case_dir/expected/status"; then
  echo "status $(cat "$work/status"), expected $(cat "$case_dir/expected/status")"
  fail=1
fi
if ! cmp -s "$work/stderr" "$case_dir/expected/stderr"; then
  echo "standard error differs:"
  diff "$case_dir/expected/stderr" "$work/stderr" | head -20
  fail=1
fi
if [ -s "$work/stdout" ]; then
  echo "standard output is not empty"
  fail=1
fi
if [ -f "$case_dir/expected/aln.fa.rfn" ]; then
  if ! cmp -s "$work/aln.fa.rfn" "$case_dir/expected/aln.fa.rfn"; then
    echo "aln.fa.rfn differs:"
    diff "$case_dir/expected/aln.fa.rfn" "$work/aln.fa.rfn" | head -20
    fail=1
  fi
fi
[ $fail = 0 ] || echo "about: $(cat "$case_dir/about.txt" 2>/dev/null)"
exit $fail
