#!/usr/bin/env python3
"""Runs abi_probe built against SpiderMonkey 1.8.5's headers and against
ours and compares their outputs line for line; each line is "what = value".
Prints every difference as the name with both values, and fails on any.

    compare_probe.py [--emulator PROGRAM] REAL_PROBE OUR_PROBE

--emulator runs each probe through PROGRAM (Wine, for the Windows probes).
"""
import argparse
import difflib
import subprocess
import sys


def run(emulator, probe):
    done = subprocess.run(emulator + [probe], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"compare_probe: {probe} failed ({done.returncode}): {done.stderr.strip()}")
    lines = done.stdout.splitlines()
    if not lines:
        sys.exit(f"compare_probe: {probe} printed nothing")
    return lines


def split(line):
    what, _, value = line.partition(" = ")
    return what, value


def main():
    ap = argparse.ArgumentParser(usage=__doc__)
    ap.add_argument("--emulator")
    ap.add_argument("real")
    ap.add_argument("ours")
    args = ap.parse_args()
    emulator = [args.emulator] if args.emulator else []
    real, ours = run(emulator, args.real), run(emulator, args.ours)
    names_real = [split(line)[0] for line in real]
    names_ours = [split(line)[0] for line in ours]
    if names_real != names_ours:
        # Not the same probe on both sides: show the raw difference.
        sys.stdout.writelines(difflib.unified_diff([l + "\n" for l in real], [l + "\n" for l in ours],
                                                   "1.8.5's headers", "ours"))
        sys.exit("compare_probe: the two probes print different lines")
    differ = [(split(a)[0], split(a)[1], split(b)[1]) for a, b in zip(real, ours) if a != b]
    if differ:
        print(f"compare_probe: {len(differ)} of {len(real)} lines differ between "
              "1.8.5's headers and ours:")
        for what, value_real, value_ours in differ:
            print(f"  {what}\n      1.8.5: {value_real}\n      ours:  {value_ours}")
        sys.exit(1)
    print(f"compare_probe: all {len(real)} lines are the same on 1.8.5's headers and ours")


if __name__ == "__main__":
    main()
