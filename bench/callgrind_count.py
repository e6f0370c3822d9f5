#!/usr/bin/env python3
"""Instructions per operation of bench_e2e's loops, counted with callgrind.

    bench/callgrind_count.py --bench build-bench/bin/bench_e2e Floor Get/1 Notify/1

Each benchmark runs twice under callgrind (--profile NAME --ops N, with two
values of N); the difference over the difference in N is the count per
operation, without start-up and set-up.  Instructions are counted where they
run (self cost, inlined code counted in the file it comes from) and grouped
by the repository folder of their source file (source/ is the module), or
by the library for code outside the repository.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GROUPS = ["source", "platform/jsapi", "platform/zepapi", "host", "bench"]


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


def self_costs(path):
    """Self instructions by group from one callgrind output file."""
    names = {"ob": {}, "fl": {}, "fn": {}}
    space = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
             "fn": "fn", "cfn": "fn"}
    obj = file = inl = fn = None
    skip_next = False
    totals = collections.Counter()
    with open(path, errors="replace") as f:
        for line in f:
            c = line[0]
            if c.isdigit() or c in "+-*":
                if skip_next:
                    skip_next = False
                    continue
                parts = line.split()
                if len(parts) >= 2:
                    g = group_of(obj, file, inl)
                    totals[g] += int(parts[1])
                    totals[(g, fn)] += int(parts[1])
                continue
            m = re.match(r"(\w+)=(?:\((\d+)\))?\s*(.*)", line)
            if not m:
                continue
            key, ident, text = m.group(1), m.group(2), m.group(3).strip()
            if key == "calls":
                skip_next = True
                continue
            if key not in space:
                continue
            table = names[space[key]]
            if ident is not None:
                if text:
                    table[ident] = text
                text = table.get(ident, text)
            if key == "ob":
                obj = text
            elif key == "fl":
                file, inl = text, None
            elif key in ("fi", "fe"):
                inl = text
            elif key == "fn":
                inl, fn = None, text
    return totals


def count(bench, name, ops):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, bench,
               "--profile", name, "--ops", str(ops)]
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            sys.exit("callgrind_count: %s --profile %s failed:\n%s" % (bench, name, r.stderr[-2000:]))
        return self_costs(out)


def main():
    global ROOT
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", required=True)
    ap.add_argument("--root", default=ROOT, help="the source tree the benchmark was built from")
    ap.add_argument("--ops", type=int, default=5000, help="operations of the smaller run")
    ap.add_argument("--functions", action="append", default=[], metavar="GROUP",
                    help="also list the costliest functions of GROUP (e.g. source)")
    ap.add_argument("names", nargs="+")
    args = ap.parse_args()
    ROOT = os.path.abspath(args.root)
    rows = []
    for name in args.names:
        ops = args.ops // 10 if name.startswith(("MakeCollect", "GetList/1000")) else args.ops
        a = count(args.bench, name, ops)
        b = count(args.bench, name, 3 * ops)
        both = {g: (b[g] - a[g]) / (2.0 * ops) for g in set(a) | set(b)}
        per = {g: v for g, v in both.items() if isinstance(g, str)}
        rows.append((name, per))
        for group in args.functions:
            fns = sorted(((v, g[1]) for g, v in both.items() if isinstance(g, tuple) and g[0] == group),
                         reverse=True)
            print("%s, %s: %.0f per operation" % (name, group, per.get(group, 0)))
            for v, f in fns[:15]:
                if v >= 5:
                    print("  %7.0f  %s" % (v, f))
        print("%-16s total %8.0f  module %6.0f" % (name, sum(per.values()), per.get("source", 0)),
              file=sys.stderr)
    groups = collections.Counter()
    for _, per in rows:
        for g, v in per.items():
            groups[g] += abs(v)
    shown = [g for g, _ in groups.most_common() if groups[g] / len(rows) >= 20]
    print("| benchmark | all | " + " | ".join(shown) + " |")
    print("|---|---:|" + "---:|" * len(shown))
    for name, per in rows:
        cells = ["%.0f" % per.get(g, 0) for g in shown]
        print("| %s | %.0f | %s |" % (name, sum(per.values()), " | ".join(cells)))


if __name__ == "__main__":
    main()
