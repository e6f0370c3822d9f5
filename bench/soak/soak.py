#!/usr/bin/env python3
"""Runs a soak workload (soak.js or churn.js) in one zephost run and samples
its resident memory (VmRSS) at every "mark N" line the script posts.

    bench/soak/soak.py --zephost build-perf/bin/zephost soak        # 1M mixed operations
    bench/soak/soak.py --zephost build-perf/bin/zephost churn       # construct and collect

soak: prints the resident memory after warm-up (the first quarter of the
marks) and at the end, and the growth between them.  churn: prints the
growth per construction between the first round and the last, in bytes.
Exits 1 when the workload fails, or when --max-growth-kb (soak) or
--max-bytes-per-construction (churn) is given and exceeded.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def run(zephost, script, args):
    cmd = [zephost, os.path.join(HERE, script)] + [str(a) for a in args]
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True, bufsize=1)
    samples = []      # (count, rss kB)
    tail = []
    for line in proc.stdout:
        if line.startswith("mark "):
            samples.append((int(line.split()[1]), rss_kb(proc.pid)))
        else:
            tail.append(line.rstrip("\n"))
    status = proc.wait()
    return status, samples, tail


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zephost", default=os.path.join(HERE, "../../build-perf/bin/zephost"))
    parser.add_argument("workload", choices=["soak", "churn"])
    parser.add_argument("--total", type=int, default=1000000, help="soak: operations")
    parser.add_argument("--rounds", type=int, default=200, help="churn: rounds")
    parser.add_argument("--per-round", type=int, default=1000, help="churn: instances per round")
    parser.add_argument("--max-growth-kb", type=int)
    parser.add_argument("--max-bytes-per-construction", type=float)
    opts = parser.parse_args()

    if opts.workload == "soak":
        status, samples, tail = run(opts.zephost, "soak.js", [opts.total])
    else:
        status, samples, tail = run(opts.zephost, "churn.js", [opts.rounds, opts.per_round])
    for line in tail:
        print(line)
    if status != 0 or len(samples) < 4:
        print(f"soak.py: the workload failed (exit status {status}, {len(samples)} samples)")
        return 1

    if opts.workload == "soak":
        warm = samples[len(samples) // 4]
        end = samples[-1]
        peak = max(s[1] for s in samples[len(samples) // 4:])
        growth = end[1] - warm[1]
        print(f"soak: {end[0]} operations; resident {warm[1]} kB after {warm[0]} (warm-up), "
              f"{end[1]} kB at the end, peak {peak} kB; growth {growth} kB "
              f"({100.0 * growth / warm[1]:.2f} %)")
        if opts.max_growth_kb is not None and growth > opts.max_growth_kb:
            print(f"soak.py: growth {growth} kB is above {opts.max_growth_kb} kB")
            return 1
    else:
        first = samples[0]
        end = samples[-1]
        per = (end[1] - first[1]) * 1024.0 / (end[0] - first[0])
        print(f"churn: {end[0]} constructions; resident {first[1]} kB after the first round, "
              f"{end[1]} kB at the end; {per:.0f} bytes per construction")
        if opts.max_bytes_per_construction is not None and per > opts.max_bytes_per_construction:
            print(f"soak.py: {per:.0f} bytes per construction is above {opts.max_bytes_per_construction}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
