#!/usr/bin/env python3
"""Instructions per operation of bench_e2e's loops, counted with callgrind.

    bench/callgrind_count.py --bench build-bench/bin/bench_e2e Floor Get/1 Notify/1

Each benchmark runs twice under callgrind (--profile NAME --ops N, with two
values of N); the difference over the difference in N is the count per
operation, without start-up and set-up.  Instructions are counted where they
run (self cost, inlined code counted in the file it comes from) and grouped
by the repository folder of their source file (source/ is the module), or
by the library for code outside the repository.

    bench/callgrind_count.py --bench build-bench/bin/bench_e2e --cache Floor Get/1

With --cache, callgrind also simulates the caches and the branch predictor
(--cache-sim=yes --branch-sim=yes, the simulator cachegrind uses; callgrind's
output keeps the library and the inlined file of each cost, which the
grouping needs) and the table gives, per operation and group, the
instructions, the L1 and last-level instruction misses, the L1 and
last-level data misses (reads and writes), the conditional and indirect
branches and how many were mispredicted, then the functions with the most
of each.  --ll 524288,8,64 makes the simulated last level one core's L2 in
place of the shared L3 valgrind picks, to see what outgrows the L2.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GROUPS = ["source", "platform/jsapi", "platform/zepapi", "platform/common", "host", "bench"]


def folder_of(path):
    if path and path.startswith(ROOT + "/"):
        rel = path[len(ROOT) + 1:]
        for g in GROUPS:
            if rel.startswith(g + "/"):
                return g
    return None


def group_of(obj, file, inl):
    """The repository folder of the inlined code's file, else of the
    function's file (library code inlined into ours counts as ours), else
    the library."""
    g = folder_of(inl) or folder_of(file)
    if g:
        return g
    if not obj or obj == "???":
        return "JIT code"
    name = os.path.basename(obj)
    name = re.sub(r"\.so(\.[0-9.]+)?$", "", name)
    return name


# Name lines of a callgrind file and the table their compressed "(n)" names
# live in (a number may first appear on a call line).
NAME_SPACE = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
              "fn": "fn", "cfn": "fn"}


def parsed_lines(lines):
    """Each line of a callgrind file as (key, text, line): key and text of a
    "key=text" line, its compressed name resolved where it is one; (None,
    None, line) for a cost line or anything else."""
    names = {"ob": {}, "fl": {}, "fn": {}}
    for line in lines:
        m = re.match(r"(\w+)=(?:\((\d+)\))?\s*(.*)", line)
        if not m:
            yield None, None, line
            continue
        key, ident, text = m.group(1), m.group(2), m.group(3).strip()
        if key in NAME_SPACE and ident is not None:
            table = names[NAME_SPACE[key]]
            if text:
                table[ident] = text
            text = table.get(ident, text)
        yield key, text, line


def run_callgrind(bench, name, ops, parse, options=()):
    """parse(path) of the callgrind file of one run of bench's loop name."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + list(options)
        cmd += [bench, "--profile", name, "--ops", str(ops)]
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            sys.exit("%s: %s --profile %s failed:\n%s" % (os.path.basename(sys.argv[0]), bench, name,
                                                         r.stderr[-2000:]))
        return parse(out)


def self_costs(path):
    """Self cost by group, and by (group, function), of every event of one
    callgrind output file: {event: Counter}."""
    obj = file = inl = fn = None
    skip_next = False
    events = ["Ir"]
    totals = collections.defaultdict(collections.Counter)
    with open(path, errors="replace") as f:
        for key, text, line in parsed_lines(f):
            c = line[0]
            if c.isdigit() or c in "+-*":
                if skip_next:
                    skip_next = False
                    continue
                parts = line.split()
                if len(parts) >= 2:
                    g = group_of(obj, file, inl)
                    for event, v in zip(events, parts[1:]):
                        v = int(v)
                        if v:
                            totals[event][g] += v
                            totals[event][(g, fn)] += v
                continue
            if line.startswith("events:"):
                events = line.split()[1:]
            elif key == "calls":
                skip_next = True
            elif key == "ob":
                obj = text
            elif key == "fl":
                file, inl = text, None
            elif key in ("fi", "fe"):
                inl = text
            elif key == "fn":
                inl, fn = None, text
    return totals


# Columns of the --cache tables: a heading and the callgrind events summed into it.
CACHE_COLUMNS = [
    ("instructions", ("Ir",)),
    ("L1 instr. misses", ("I1mr",)),
    ("LL instr. misses", ("ILmr",)),
    ("L1 data misses", ("D1mr", "D1mw")),
    ("LL data misses", ("DLmr", "DLmw")),
    ("cond. branches", ("Bc",)),
    ("cond. mispredicted", ("Bcm",)),
    ("indirect branches", ("Bi",)),
    ("indirect mispredicted", ("Bim",)),
]
# A rough cycle model for the last column, only to rank where time may go:
# an instruction 1, an L1 miss served by the next level 10, a last-level
# miss 100, a mispredicted branch 15 (out-of-order execution hides part of
# every one of these, so it overstates; it is not a measurement).
CYCLE_WEIGHTS = {"Ir": 1, "I1mr": 10, "D1mr": 10, "D1mw": 10, "ILmr": 100, "DLmr": 100, "DLmw": 100,
                 "Bcm": 15, "Bim": 15}


def count(bench, name, ops, cache=False, ll=None):
    options = []
    if cache:
        options += ["--cache-sim=yes", "--branch-sim=yes"]
    if cache and ll:
        options += ["--LL=" + ll]
    return run_callgrind(bench, name, ops, self_costs, options)


def per_operation(bench, name, base_ops, cache=False, ll=None):
    """Cost per operation of every event, by group and by (group, function):
    two runs, the difference over the difference in operations."""
    ops = base_ops // 10 if name.startswith(("MakeCollect", "GetList/1000")) else base_ops
    a = count(bench, name, ops, cache, ll)
    b = count(bench, name, 3 * ops, cache, ll)
    return {e: {k: (b[e][k] - a[e][k]) / (2.0 * ops) for k in set(a[e]) | set(b[e])}
            for e in set(a) | set(b)}


def median_run(runs):
    """Of several counts of one benchmark, the one whose total instructions is the median."""
    def total(costs):
        return sum(v for k, v in costs.get("Ir", {}).items() if isinstance(k, str))
    return sorted(runs, key=total)[len(runs) // 2]


def column(costs, events, key):
    return sum(costs.get(e, {}).get(key, 0) for e in events)


def cycles(costs, key):
    return sum(w * costs.get(e, {}).get(key, 0) for e, w in CYCLE_WEIGHTS.items())


def cache_cells(costs, keys):
    """The cells of one row of a --cache table: every column summed over keys."""
    cells = ["%.1f" % sum(column(costs, ev, k) for k in keys) for _, ev in CACHE_COLUMNS]
    cells.append("%.0f" % sum(cycles(costs, k) for k in keys))
    return " | ".join(cells)


def print_cache(name, costs, top):
    """One benchmark's table of cache and branch figures by group, then the
    functions with the most of each."""
    ir = costs.get("Ir", {})
    groups = sorted((g for g in ir if isinstance(g, str)), key=lambda g: -cycles(costs, g))
    heads = [h for h, _ in CACHE_COLUMNS] + ["cycles (est.)"]
    print("\n%s, per operation:\n" % name)
    print("| group | " + " | ".join(heads) + " |")
    print("|---|" + "---:|" * len(heads))
    rows = [(g, [g]) for g in groups if cycles(costs, g) >= 5]
    for label, keys in rows + [("all", groups)]:
        print("| %s | %s |" % (label, cache_cells(costs, keys)))
    for head, ev in CACHE_COLUMNS[1:]:
        if head.startswith(("cond. branches", "indirect branches")):
            continue
        fns = sorted(((column(costs, ev, k), k) for k in ir if isinstance(k, tuple)), reverse=True)
        fns = [(v, k) for v, k in fns[:top] if v >= 0.5]
        if fns:
            print("\n%s, %s by function:" % (name, head))
            for v, (g, f) in fns:
                print("  %7.1f  %-16s %s" % (v, g, f if len(f) <= 100 else f[:97] + "..."))


def main():
    global ROOT
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", required=True)
    ap.add_argument("--root", default=ROOT, help="the source tree the benchmark was built from")
    ap.add_argument("--ops", type=int, default=5000, help="operations of the smaller run")
    ap.add_argument("--functions", action="append", default=[], metavar="GROUP",
                    help="also list the costliest functions of GROUP (e.g. source)")
    ap.add_argument("--cache", action="store_true",
                    help="simulate the caches and branch predictor; tables of misses per operation")
    ap.add_argument("--ll", metavar="SIZE,ASSOC,LINE",
                    help="with --cache, the last-level cache simulated (valgrind's --LL; e.g. 524288,8,64 "
                         "for one core's L2 instead of the shared L3)")
    ap.add_argument("--top", type=int, default=12, help="functions listed per figure with --cache")
    ap.add_argument("--runs", type=int, default=1,
                    help="count each benchmark this many times and keep the run whose total is the median "
                         "(the engine's own count moves between runs with its helper threads' timing)")
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2),
                    help="valgrind runs at a time")
    ap.add_argument("names", nargs="+")
    args = ap.parse_args()
    ROOT = os.path.abspath(args.root)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        runs = {name: [pool.submit(per_operation, args.bench, name, args.ops, args.cache, args.ll)
                       for _ in range(args.runs)] for name in args.names}
        runs = {name: [f.result() for f in futures] for name, futures in runs.items()}
    rows = []
    for name in args.names:
        costs = median_run(runs[name])
        both = costs.get("Ir", {})
        per = {g: v for g, v in both.items() if isinstance(g, str)}
        rows.append((name, per, costs))
        for group in args.functions:
            fns = sorted(((v, g[1]) for g, v in both.items() if isinstance(g, tuple) and g[0] == group),
                         reverse=True)
            print("%s, %s: %.0f per operation" % (name, group, per.get(group, 0)))
            for v, f in fns[:15]:
                if v >= 5:
                    print("  %7.0f  %s" % (v, f))
        if args.cache:
            print_cache(name, costs, args.top)
        print("%-16s total %8.0f  module %6.0f" % (name, sum(per.values()), per.get("source", 0)),
              file=sys.stderr)
    if args.cache:
        heads = [h for h, _ in CACHE_COLUMNS] + ["cycles (est.)"]
        print("\nAll groups, per operation:\n")
        print("| benchmark | " + " | ".join(heads) + " |")
        print("|---|" + "---:|" * len(heads))
        for name, per, costs in rows:
            print("| %s | %s |" % (name, cache_cells(costs, list(per))))
        return
    groups = collections.Counter()
    for _, per, _ in rows:
        for g, v in per.items():
            groups[g] += abs(v)
    shown = [g for g, _ in groups.most_common() if groups[g] / len(rows) >= 20]
    print("| benchmark | all | " + " | ".join(shown) + " |")
    print("|---|---:|" + "---:|" * len(shown))
    for name, per, _ in rows:
        cells = ["%.0f" % per.get(g, 0) for g in shown]
        print("| %s | %.0f | %s |" % (name, sum(per.values()), " | ".join(cells)))


if __name__ == "__main__":
    main()
