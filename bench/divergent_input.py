#!/usr/bin/env python3
"""Writes a large divergent input: random A/C/G/T rows, each with 20 to 80
random gap runs of 1 to 6 columns, in three clades; the tree is two
caterpillars, one over each of the first two clades (the third clade is in
no subtree, so it is the third group of every node).

usage: divergent_input.py OUTDIR [SEQUENCES [COLUMNS [SEED]]]
Writes OUTDIR/aln.fa and OUTDIR/tree.nwk."""
import os
import random
import sys

out = sys.argv[1]
n = int(sys.argv[2]) if len(sys.argv) > 2 else 180
columns = int(sys.argv[3]) if len(sys.argv) > 3 else 6000
rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
os.makedirs(out, exist_ok=True)
with open(os.path.join(out, "aln.fa"), "w") as f:
    for s in range(n):
        row = [rng.choice("ACGT") for _ in range(columns)]
        for _ in range(rng.randint(20, 80)):
            start = rng.randrange(columns)
            for c in range(start, min(columns, start + rng.randint(1, 6))):
                row[c] = "-"
        f.write(">s%d\n" % s)
        text = "".join(row)
        for c in range(0, columns, 60):
            f.write(text[c:c + 60] + "\n")


def caterpillar(names):
    tree = names[0]
    for name in names[1:]:
        tree = "(%s,%s)" % (tree, name)
    return tree


clade = n // 3
with open(os.path.join(out, "tree.nwk"), "w") as f:
    first = ["s%d" % s for s in range(clade)]
    second = ["s%d" % s for s in range(clade, 2 * clade)]
    f.write("(%s,%s);\n" % (caterpillar(first), caterpillar(second)))
