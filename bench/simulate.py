#!/usr/bin/env python3
"""Writes a simulated alignment and its tree for the benchmarks.

    bench/simulate.py OUT_DIR [--sequences 512] [--columns 2659] [--seed 1]

A random binary tree over s0..s(n-1) (random splits of the leaf set); a root
sequence evolves down every branch with substitutions, insertions and
deletions; the true alignment of the leaves (every inserted base opens a
column of its own), cut to the first COLUMNS columns, goes to OUT_DIR/aln.fa
and the tree to OUT_DIR/tree.nwk. The same seed gives the same files.
"""
import argparse
import os
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--sequences", type=int, default=512)
    ap.add_argument("--columns", type=int, default=2659)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)

    # A sequence is a list of (column key, base); keys are tuples that sort in
    # alignment order, an insertion getting a key between its neighbours'.
    root = [((i,), rng.choice("ACGT")) for i in range(int(a.columns * 0.7))]

    def evolve(seq, tag):
        out, i = [], 0
        while i < len(seq):
            key, base = seq[i]
            r = rng.random()
            if r < 0.00015:  # a deletion of 1 to 6 bases
                i += rng.randint(1, 6)
                continue
            out.append((key, rng.choice("ACGT") if r < 0.015 else base))
            if rng.random() < 0.00015:  # an insertion of 1 to 6 bases after it
                for k in range(rng.randint(1, 6)):
                    out.append((key + (tag, k), rng.choice("ACGT")))
            i += 1
        return out

    counter = [0]
    leaves = {}

    def grow(seq, names):
        if len(names) == 1:
            leaves[names[0]] = seq
            return "s%d" % names[0]
        rng.shuffle(names)
        cut = rng.randint(1, len(names) - 1)
        parts = []
        for half in (names[:cut], names[cut:]):
            counter[0] += 1
            parts.append(grow(evolve(seq, counter[0]), half))
        return "(" + ",".join(parts) + ")"

    tree = grow(root, list(range(a.sequences))) + ";\n"
    keys = sorted({k for s in leaves.values() for k, _ in s})
    print("%d columns before the cut" % len(keys))
    keys = keys[: a.columns]
    index = {k: i for i, k in enumerate(keys)}
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, "aln.fa"), "w") as f:
        for name in range(a.sequences):
            row = ["-"] * len(keys)
            for k, base in leaves[name]:
                if k in index:
                    row[index[k]] = base
            f.write(">s%d\n%s\n" % (name, "".join(row)))
    with open(os.path.join(a.out, "tree.nwk"), "w") as f:
        f.write(tree)
    print("%d sequences x %d columns in %s" % (a.sequences, len(keys), a.out))


if __name__ == "__main__":
    main()
