#!/usr/bin/env python3
"""Scores alignments against a true alignment of the same sequences.

    bench/score_alignment.py TRUE.fa SCORING ALN.fa [ALN.fa ...]

Prints one line per alignment: TC, recall and SP.

- TC: the share of the true alignment's columns holding at least two
  residues that the alignment reproduces exactly (the same residues, and no
  other, in one column).
- recall: the share of the residue pairs that share a true column which
  share a column of the alignment.
- SP: the sum over every pair of sequences of their pairwise score in the
  alignment, with the scoring file's 5 x 5 matrix for each pair of letters
  A C G T N in a column and, after removing the columns where both have a
  gap, each maximal gap of length L costing the gap opening value plus
  (L - 1) times the gap extension value, end gaps included. (This charges a
  gap as the refiner's objective does: half the opening where it opens, half
  where it closes, the extension for every further column.) Characters other
  than A C G T N and '-' score 0 against everything.

Sequences are matched by the first word of their headers; residues are
compared case-insensitively.
"""
import sys

LETTERS = "ACGTN"


def read_fasta(path):
    names, rows, cur = [], {}, None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith(">"):
                cur = line[1:].split()[0] if line[1:].split() else ""
                names.append(cur)
                rows[cur] = []
            elif cur is not None:
                rows[cur].append(line.strip().upper())
    return names, {n: "".join(r) for n, r in rows.items()}


def read_scoring(path):
    words = open(path).read().split()
    assert words[:5] == list(LETTERS), "scoring file must start with A C G T N"
    m, k = [], 5
    for _ in range(5):
        m.append([int(w) for w in words[k + 1:k + 6]])
        k += 6
    return m, int(words[k]), int(words[k + 1])


def residue_columns(row):
    """For each residue of the row, in order, the column it stands in."""
    return [c for c, ch in enumerate(row) if ch != "-"]


def tc_and_recall(true_rows, test_rows, names):
    # test column of residue r of sequence s
    where = {s: residue_columns(test_rows[s]) for s in names}
    counters = {s: 0 for s in names}
    test_sizes = {}
    for s in names:
        for c in where[s]:
            test_sizes[c] = test_sizes.get(c, 0) + 1
    length = len(true_rows[names[0]])
    columns = correct = pairs = kept = 0
    for c in range(length):
        placed = {}
        size = 0
        for s in names:
            if true_rows[s][c] != "-":
                t = where[s][counters[s]]
                counters[s] += 1
                placed[t] = placed.get(t, 0) + 1
                size += 1
        if size < 2:
            continue
        columns += 1
        pairs += size * (size - 1) // 2
        kept += sum(k * (k - 1) // 2 for k in placed.values())
        if len(placed) == 1 and test_sizes[next(iter(placed))] == size:
            correct += 1
    return correct / columns, kept / pairs


def sp_score(rows, names, matrix, gap_open, gap_extend):
    n = len(names)
    length = len(rows[names[0]])
    code = {ch: k for k, ch in enumerate(LETTERS)}
    total = 0
    # Letter pairs, column by column, from the counts of each letter.
    for c in range(length):
        counts = [0] * 5
        for s in names:
            k = code.get(rows[s][c])
            if k is not None:
                counts[k] += 1
        for a in range(5):
            if counts[a]:
                total += counts[a] * (counts[a] - 1) // 2 * matrix[a][a]
                for b in range(a + 1, 5):
                    total += counts[a] * counts[b] * matrix[a][b]
    # Gaps: a gap run of one sequence is one gap against every other
    # sequence that has a non-gap inside it, of length that number of
    # non-gaps; prefix counts give it per run.
    prefix = []
    for s in names:
        p = [0]
        for ch in rows[s]:
            p.append(p[-1] + (ch != "-"))
        prefix.append(p)
    for i in range(n):
        row = rows[names[i]]
        c = 0
        while c < length:
            if row[c] != "-":
                c += 1
                continue
            start = c
            while c < length and row[c] == "-":
                c += 1
            for j in range(n):
                if j != i:
                    inside = prefix[j][c] - prefix[j][start]
                    if inside:
                        total += gap_open + (inside - 1) * gap_extend
    return total


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    true_names, true_rows = read_fasta(argv[1])
    matrix, gap_open, gap_extend = read_scoring(argv[2])
    for path in argv[3:]:
        names, rows = read_fasta(path)
        if sorted(names) != sorted(true_names):
            sys.stderr.write(path + ": not the sequences of the true alignment\n")
            return 1
        for s in true_names:
            if rows[s].replace("-", "") != true_rows[s].replace("-", ""):
                sys.stderr.write(path + ": residues of " + s + " differ from the true alignment\n")
                return 1
        tc, recall = tc_and_recall(true_rows, rows, true_names)
        sp = sp_score(rows, true_names, matrix, gap_open, gap_extend)
        print("%s\tTC %.4f\trecall %.4f\tSP %d" % (path, tc, recall, sp))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
