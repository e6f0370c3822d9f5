#!/usr/bin/env python3
"""The median of several bench_e2e runs, cell by cell.

    bench/median_of_runs.py --tables run1.txt run2.txt run3.txt      # one markdown table
    bench/median_of_runs.py --data out/ run1/ run2/ run3/            # SERIES.dat files

Tables: the rows of each run's table, matched by their place;
every number in a cell becomes the median of that number over the runs (a
spread "(a–b)" becomes the median low and the median high).  Data: each
column of each SERIES.dat line likewise.
"""
import os
import re
import statistics
import sys

NUMBER = re.compile(r"-?\d+(?: \d{3})*(?:\.\d+)?")


def table_rows(path):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("|"):
                rows.append([c.strip() for c in line.strip().strip("|").split("|")])
    return rows


def median_cell(cells):
    """cells: the same cell of each run; its numbers replaced by their medians."""
    numbers = [NUMBER.findall(c) for c in cells]
    if not numbers[0] or any(len(n) != len(numbers[0]) for n in numbers):
        return cells[0]
    out, at = [], 0
    first = cells[0]
    for k, text in enumerate(numbers[0]):
        values = [float(n[k].replace(" ", "")) for n in numbers]
        m = statistics.median(values)
        decimals = len(text.split(".")[1]) if "." in text else 0
        shown = "%.*f" % (decimals, m)
        if " " in text:     # thousands grouped with spaces
            shown = "{:,}".format(int(round(m))).replace(",", " ")
        start = first.index(text, at)
        out.append(first[at:start] + shown)
        at = start + len(text)
    out.append(first[at:])
    return "".join(out)


def tables(paths):
    """Rows are matched by their place; a run whose table has other rows is left out."""
    runs = [table_rows(p) for p in paths]
    shape = [[r[:2] for r in rows] for rows in runs]
    same = [rows for rows, sh in zip(runs, shape) if sh == shape[0]]
    if len(same) < len(runs):
        print("median_of_runs: %d of %d runs have other rows, left out" % (len(runs) - len(same), len(runs)),
              file=sys.stderr)
    for i, row in enumerate(same[0]):
        if set("".join(row)) <= set("-:|"):
            print("|" + "|".join(row) + "|")
            continue
        cells = row[:2] + [median_cell([r[i][j] for r in same]) for j in range(2, len(row))]
        print("| " + " | ".join(cells) + " |")


def data(out, dirs):
    names = sorted(n for n in os.listdir(dirs[0]) if n.endswith(".dat"))
    for name in names:
        runs = []
        for d in dirs:
            with open(os.path.join(d, name)) as f:
                runs.append([l.split() for l in f if not l.startswith("#")])
        with open(os.path.join(out, name), "w") as f:
            f.write("# median of %d runs: x us_wall us_cpu x_floor x_floor_low x_floor_high x_floor_cpu\n" % len(dirs))
            for i, line in enumerate(runs[0]):
                cols = [statistics.median(float(r[i][j]) for r in runs if i < len(r)) for j in range(len(line))]
                f.write(" ".join("%g" % c for c in cols) + "\n")


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--tables":
        tables(sys.argv[2:])
    elif len(sys.argv) > 3 and sys.argv[1] == "--data":
        data(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
