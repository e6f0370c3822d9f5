#!/usr/bin/env python3
"""What the module's calls out of itself cost, per operation, from callgrind.

    bench/callgrind_calls.py --bench build-bench/bin/bench_e2e Get/1 Notify/1

For every call that code of the module (source/) makes to a function outside
it, and every call from outside into the module, this lists how many such
calls an operation makes and their inclusive instructions (the callee with
everything it calls).  The module's own steps are made of these calls, so
this is what each step costs where it lands: in the engine, the engine
layer, the host C API or the device.  An inclusive figure of a call that
comes back into the module (a request, whose reply the device sends to the
module while the call runs) contains that nested module work; the calls
into the module show it separately.  Like callgrind_count.py, each loop runs
twice (N and 3N operations) and the difference is divided by 2N.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def in_module(path):
    return bool(path) and path.startswith(os.path.join(ROOT, "source") + "/")


def short(fn):
    """A function's name without its parameter list."""
    fn = re.sub(r"\[clone [^]]*\]", "", fn)
    depth, out = 0, []
    for ch in fn:
        if ch == "(":
            depth += 1
        if depth == 0:
            out.append(ch)
        if ch == ")":
            depth -= 1
    return "".join(out).strip()


def edges(path):
    """(direction, caller, callee) -> [calls, inclusive] from one callgrind file."""
    names = {"fl": {}, "fn": {}}
    space = {"fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl", "fn": "fn", "cfn": "fn"}
    file_of = {}
    file = fn = cfile = cfn = None
    calls = None
    out = collections.defaultdict(lambda: [0, 0])
    pending = []
    with open(path, errors="replace") as f:
        lines = f.readlines()
    # First pass: the file each function is defined in (a name's number may
    # first appear on a call line).
    for line in lines:
        m = re.match(r"(\w+)=(?:\((\d+)\))?\s*(.*)", line)
        if not m or m.group(1) not in space:
            continue
        key, ident, text = m.group(1), m.group(2), m.group(3).strip()
        table = names[space[key]]
        if ident is not None:
            if text:
                table[ident] = text
            text = table.get(ident, text)
        if key == "fl":
            file = text
        elif key == "fn":
            file_of.setdefault(text, file)
    names = {"fl": {}, "fn": {}}
    for line in lines:
        c = line[0]
        if calls is not None and (c.isdigit() or c in "+-*"):
            parts = line.split()
            inclusive = int(parts[1]) if len(parts) >= 2 else 0
            pending.append((fn, cfn, calls, inclusive))
            calls = None
            continue
        m = re.match(r"(\w+)=(?:\((\d+)\))?\s*(.*)", line)
        if not m:
            continue
        key, ident, text = m.group(1), m.group(2), m.group(3).strip()
        if key == "calls":
            calls = int(text.split()[0])
            continue
        if key not in space:
            continue
        table = names[space[key]]
        if ident is not None:
            if text:
                table[ident] = text
            text = table.get(ident, text)
        if key == "fn":
            fn = text
        elif key == "cfn":
            cfn = text
    for caller, callee, n, inclusive in pending:
        a, b = in_module(file_of.get(caller)), in_module(file_of.get(callee))
        if a == b:
            continue
        key = ("out" if a else "in", short(caller), short(callee))
        out[key][0] += n
        out[key][1] += inclusive
    return out


def run(bench, name, ops):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, bench,
               "--profile", name, "--ops", str(ops)]
        r = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            sys.exit("callgrind_calls: %s --profile %s failed:\n%s" % (bench, name, r.stderr[-2000:]))
        return edges(out)


def main():
    global ROOT
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", required=True)
    ap.add_argument("--root", default=ROOT, help="the source tree the benchmark was built from")
    ap.add_argument("--ops", type=int, default=5000, help="operations of the smaller run")
    ap.add_argument("names", nargs="+")
    args = ap.parse_args()
    ROOT = os.path.abspath(args.root)
    for name in args.names:
        a = run(args.bench, name, args.ops)
        b = run(args.bench, name, 3 * args.ops)
        per = {}
        for key in set(a) | set(b):
            n = (b[key][0] - a[key][0]) / (2.0 * args.ops)
            inclusive = (b[key][1] - a[key][1]) / (2.0 * args.ops)
            if n > 0.01:
                per[key] = (n, inclusive)
        print("## %s" % name)
        for direction, title in (("in", "calls into the module"), ("out", "calls out of the module")):
            rows = sorted(((v[1], k, v[0]) for k, v in per.items() if k[0] == direction), reverse=True)
            print("%s: %.0f instructions in all" % (title, sum(r[0] for r in rows)))
            for inclusive, (_, caller, callee), n in rows:
                print("  %7.0f  %4.1f x  %s -> %s" % (inclusive, n, caller, callee))
        print()


if __name__ == "__main__":
    main()
