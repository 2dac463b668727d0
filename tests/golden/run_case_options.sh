#!/usr/bin/env bash
# Runs one golden case through the options that must leave the result as it
# is, and compares it byte for byte with the case's expected files:
#
#   1. the inputs compressed with gzip (same names), with
#      --quiet --passes 1 --output=result.fa: the same status, result.fa
#      equal to the expected output file (empty after a failure), no
#      aln.fa.rfn, and standard error only the expected error line (the last
#      line of the expected standard error) or nothing after a success;
#   2. the plain inputs with --progress --output - (standard error is not a
#      terminal): the same status, standard output equal to the expected
#      output file after a success and empty after a failure, standard error
#      as in 1.
#
#   run_case_options.sh TRIREFINE CASE_DIR
set -u
bin=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/gz" "$work/plain"
for f in aln.fa tree.nwk scores.txt; do
  if [ -f "$case_dir/$f" ]; then
    gzip -c "$case_dir/$f" > "$work/gz/$f"
    cp "$case_dir/$f" "$work/plain/"
  fi
done
radius=$(cat "$case_dir/radius.txt")
expected_status=$(cat "$case_dir/expected/status")
if [ "$expected_status" = 0 ]; then
  : > "$work/expected_stderr"
else
  tail -n 1 "$case_dir/expected/stderr" > "$work/expected_stderr"
fi
if [ -f "$case_dir/expected/aln.fa.rfn" ]; then
  cp "$case_dir/expected/aln.fa.rfn" "$work/expected_output"
else
  : > "$work/expected_output"
fi

(cd "$work/gz" && "$bin" --quiet --passes 1 --output=result.fa aln.fa tree.nwk scores.txt "$radius" \
  > stdout 2> stderr < /dev/null; echo $? > status)
(cd "$work/plain" && "$bin" --progress --output - aln.fa tree.nwk scores.txt "$radius" \
  > stdout 2> stderr < /dev/null; echo $? > status)

fail=0
for run in gz plain; do
  dir=$work/$run
  if [ "$(cat "$dir/status")" != "$expected_status" ]; then
    echo "$run: status $(cat "$dir/status"), expected $expected_status"
    fail=1
  fi
  if ! cmp -s "$dir/stderr" "$work/expected_stderr"; then
    echo "$run: standard error differs:"
    diff "$work/expected_stderr" "$dir/stderr" | head -10
    fail=1
  fi
  if [ -e "$dir/aln.fa.rfn" ]; then
    echo "$run: aln.fa.rfn was created"
    fail=1
  fi
done
if [ -s "$work/gz/stdout" ]; then
  echo "gz: standard output is not empty"
  fail=1
fi
if ! cmp -s "$work/gz/result.fa" "$work/expected_output"; then
  echo "gz: result.fa differs from the expected output file"
  fail=1
fi
if [ "$expected_status" = 0 ]; then want=$work/expected_output; else want=/dev/null; fi
if ! cmp -s "$work/plain/stdout" "$want"; then
  echo "plain: standard output differs from the expected output"
  fail=1
fi
[ $fail = 0 ] || echo "about: $(cat "$case_dir/about.txt" 2>/dev/null)"
exit $fail
