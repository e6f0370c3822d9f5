#!/usr/bin/env python3
"""runner_bench.py -- zephost --test against node --test on the same suite,
side by side in one run: FILES one-case test files (ES5, each takes node's
test and assert through require when there is one, zephost's globals
otherwise), run by each runner in turn for ROUNDS rounds.  A round times
each runner's wall time and the CPU time of all its processes (user and
system, from the children's resource usage); the table gives the median
over the rounds, the CPU time per file and zephost's share of node's.

    python3 bench/runner/runner_bench.py --zephost build-bench/bin/zephost
    python3 bench/runner/runner_bench.py --zephost build/bin/zephost --files 200 --rounds 5

A round whose runner does not report every case passed is an error, so a
broken run cannot look fast.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CASE = """if (typeof require === "function") {
    var test = require("node:test"), assert = require("node:assert");
}
test("case %d", function () {
    assert.strictEqual(%d + 1, %d);
});
"""


def make_suite(folder, files):
    for i in range(files):
        with open(os.path.join(folder, "case%03d.test.js" % i), "w") as f:
            f.write(CASE % (i, i, i + 1))


def timed(command, cwd, passed):
    """Wall seconds and CPU seconds of command's processes; exits when passed is not in its output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    p = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = p.stdout.decode(errors="replace")
    if p.returncode != 0 or passed not in out:
        sys.exit("runner_bench: %s did not pass every case (status %d):\n%s" % (command[0], p.returncode, out[-2000:]))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--zephost", required=True)
    ap.add_argument("--node", default="node")
    ap.add_argument("--files", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--jobs", type=int, default=0, help="zephost --jobs (default: its own, one per core)")
    args = ap.parse_args()
    if shutil.which(args.node) is None:
        sys.exit("runner_bench: no %s (tools/setup installs nodejs)" % args.node)
    folder = tempfile.mkdtemp(prefix="runner_bench_")
    try:
        make_suite(folder, args.files)
        zephost = [os.path.abspath(args.zephost), "--test"] + (["--jobs", str(args.jobs)] if args.jobs else []) + ["."]
        node = [args.node, "--test"]
        runs = {"zephost": [], "node": []}
        for _ in range(args.rounds):
            runs["zephost"].append(timed(zephost, folder, "%d passed, 0 failed" % args.files))
            runs["node"].append(timed(node, folder, "# pass %d" % args.files))
        version = subprocess.run([args.node, "--version"], stdout=subprocess.PIPE).stdout.decode().strip()
        print("%d one-case files, median of %d rounds (node %s, %d cores)\n"
              % (args.files, args.rounds, version, os.cpu_count()))
        print("| runner | s wall | s CPU | ms CPU per file |")
        print("|---|---:|---:|---:|")
        med = {}
        for name in ("zephost", "node"):
            wall = statistics.median(w for w, _ in runs[name])
            cpu = statistics.median(c for _, c in runs[name])
            med[name] = (wall, cpu)
            print("| %s --test | %.2f | %.2f | %.1f |" % (name, wall, cpu, 1000 * cpu / args.files))
        print("\nzephost / node: wall %.2f, CPU %.2f" % (med["zephost"][0] / med["node"][0],
                                                         med["zephost"][1] / med["node"][1]))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
