#!/usr/bin/env python3
"""run.py -- runs one script test through zephost and checks what it did.

    python3 run.py --zephost build/bin/zephost --script tests/scripts/zephost_host.js
    python3 run.py --zephost build/bin/zephost --expect-exit 2 --stderr-has "--model" -- --model

Script mode (--script FILE) reads header comments from the script's first
lines (see README.md), runs zephost with --check-leaks, --prelude assert.js,
--trace and the script in the script's own folder, and compares the exit
status, the "OK" line, FILE's .out, .err and .trace siblings.  --bare runs a script as a user
would (no prelude, no "OK" line needed): the examples are checked that way.

Command mode (no --script) runs zephost with the arguments after "--" and
checks the exit status and the texts that standard output and standard error
must contain.  Exit status 0 when every check passes, 1 otherwise.
"""

import argparse
import difflib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HEADER = re.compile(r"^//\s*([a-z-]+):\s*(.*?)\s*$")
UNIQUE = re.compile(r"jsvelaapi_u\d+")
TIMEOUT = 300


def read_headers(path):
    """The "// key: value" lines at the top of the script, as a dict of lists."""
    headers = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("//"):
                break
            m = HEADER.match(line)
            if m:
                headers.setdefault(m.group(1), []).append(m.group(2))
    return headers


def normalize_trace(text):
    """Replaces each distinct generated name by jsvelaapi_#1, #2, ... in order of first use."""
    names = {}

    def rename(m):
        return names.setdefault(m.group(0), "jsvelaapi_#%d" % (len(names) + 1))

    return UNIQUE.sub(rename, text)


def read_text(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def diff(label, wanted, got):
    lines = difflib.unified_diff(wanted.splitlines(True), got.splitlines(True),
                                 "wanted " + label, "got " + label)
    return "".join(lines)


class Result:
    def __init__(self):
        self.problems = []

    def check(self, ok, text):
        if not ok:
            self.problems.append(text)


def run_zephost(cmd, cwd):
    try:
        p = subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=TIMEOUT,
                           stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None
    return (p.returncode, p.stdout.decode("utf-8", "replace"),
            p.stderr.decode("utf-8", "replace"))


def check_trace_format(result, trace):
    """Every trace line is one JSON object of one of the three kinds."""
    for n, line in enumerate(trace.splitlines(), 1):
        try:
            obj = json.loads(line)
        except ValueError as e:
            result.check(False, "trace line %d is not JSON (%s): %s" % (n, e, line))
            continue
        keys = list(obj.keys()) if isinstance(obj, dict) else None
        result.check(keys in (["request", "target", "text"], ["result"],
                              ["message", "target", "text"]),
                     "trace line %d has an unexpected shape: %s" % (n, line))


def run_script(args):
    script = os.path.abspath(args.script)
    folder, name = os.path.split(script)
    stem = os.path.splitext(script)[0]
    headers = read_headers(script)
    expect_exit = int(headers.get("expect-exit", ["0"])[-1])
    extra = [a for h in headers.get("zephost-args", []) for a in shlex.split(h)]
    script_args = [a for h in headers.get("script-args", []) for a in shlex.split(h)]

    result = Result()
    with tempfile.TemporaryDirectory() as tmp:
        trace_file = os.path.join(tmp, "trace")
        cmd = [os.path.abspath(args.zephost), "--check-leaks", "--trace", trace_file]
        if not args.bare:
            cmd += ["--prelude", os.path.join(os.path.dirname(os.path.abspath(__file__)), "assert.js")]
        cmd += extra + [name] + script_args
        ran = run_zephost(cmd, folder)
        if ran is None:
            print("FAIL %s: zephost did not finish within %d s" % (name, TIMEOUT))
            return 1
        status, out, err = ran
        trace = read_text(trace_file) if os.path.exists(trace_file) else None

    result.check(status == expect_exit, "exit status %d, wanted %d" % (status, expect_exit))
    result.check("zephost: leak:" not in err, "the teardown did not give everything back")
    if expect_exit == 0 and not args.bare:
        result.check(out.endswith("\n") and out.splitlines()[-1] == "OK",
                     'standard output does not end with the line "OK"')
    if os.path.exists(stem + ".out"):
        wanted = read_text(stem + ".out")
        result.check(out == wanted, "standard output differs:\n" + diff(".out", wanted, out))
    if os.path.exists(stem + ".err"):
        for line in read_text(stem + ".err").splitlines():
            result.check(line == "" or line in err, "standard error lacks: " + line)
    if trace is not None:
        check_trace_format(result, trace)
    if os.path.exists(stem + ".trace"):
        wanted = read_text(stem + ".trace")
        got = normalize_trace(trace or "")
        result.check(got == wanted, "trace differs:\n" + diff(".trace", wanted, got))

    return report(result, name, cmd, status, out, err)


def run_command(args):
    zephost = os.path.abspath(args.zephost)
    result = Result()
    with tempfile.TemporaryDirectory() as tmp:
        if args.relocate:
            # A copy with no module beside it: the default module is then missing.
            os.mkdir(os.path.join(tmp, "bin"))
            zephost = shutil.copy(zephost, os.path.join(tmp, "bin", "zephost"))
        cmd = [zephost] + args.rest
        ran = run_zephost(cmd, args.cwd or os.getcwd())
    if ran is None:
        print("FAIL: zephost did not finish within %d s" % TIMEOUT)
        return 1
    status, out, err = ran
    result.check(status == args.expect_exit, "exit status %d, wanted %d" % (status, args.expect_exit))
    for text in args.stdout_has:
        result.check(text in out, "standard output lacks: " + text)
    for text in args.stderr_has:
        result.check(text in err, "standard error lacks: " + text)
    return report(result, "zephost", cmd, status, out, err)


def report(result, name, cmd, status, out, err):
    if not result.problems:
        print("PASS %s" % name)
        return 0
    print("FAIL %s" % name)
    print("command: " + " ".join(shlex.quote(c) for c in cmd))
    for p in result.problems:
        print("- " + p)
    print("---- standard output (exit status %d) ----" % status)
    print(out, end="" if out.endswith("\n") or not out else "\n")
    print("---- standard error ----")
    print(err, end="" if err.endswith("\n") or not err else "\n")
    return 1


def main():
    ap = argparse.ArgumentParser(description="Runs a zephost script test.")
    ap.add_argument("--zephost", required=True, help="the zephost executable")
    ap.add_argument("--script", help="the test script (script mode)")
    ap.add_argument("--bare", action="store_true",
                    help="no assert.js prelude and no OK line needed (for the examples)")
    ap.add_argument("--expect-exit", type=int, default=0, help="command mode: wanted exit status")
    ap.add_argument("--stdout-has", action="append", default=[],
                    help="command mode: text standard output must contain (repeatable)")
    ap.add_argument("--stderr-has", action="append", default=[],
                    help="command mode: text standard error must contain (repeatable)")
    ap.add_argument("--relocate", action="store_true",
                    help="command mode: run a copy of zephost from an empty folder")
    ap.add_argument("--cwd", help="command mode: folder to run in")
    ap.add_argument("rest", nargs=argparse.REMAINDER, help="command mode: -- ARGS for zephost")
    args = ap.parse_args()
    if args.rest and args.rest[0] == "--":
        args.rest = args.rest[1:]
    if args.script:
        return run_script(args)
    return run_command(args)


if __name__ == "__main__":
    sys.exit(main())
