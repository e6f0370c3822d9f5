#!/usr/bin/env python3
"""Checks the built module's imports against the lists of engine and host
functions it may import (module-definition files).

The engine's and the host's functions are the module's undefined symbols
that carry no version tag (the C and C++ runtimes' all carry one) and are
not reserved names (a sanitizer's runtime, whose names begin with "__"):
each must be named by a list.  With --library, every listed name must also be a
function that one of those libraries exports.  With --engine, every engine
function (JS_...) the module imports or a list names must be one that engine
library exports: the module built against SpiderMonkey 1.8.5's own headers
is held so against the real library.  With --same-engine-calls-as, the module
and another build of it (against the other header) must call the same
engine functions.

    check_imports.py --nm nm --module velaapi.so --list a.def --list b.def [--library lib.so]...
                     [--engine libmozjs185.so] [--same-engine-calls-as other.so]
"""
import argparse
import subprocess
import sys


def def_names(path):
    names, in_exports = set(), False
    with open(path) as f:
        for line in f:
            line = line.split(";", 1)[0].strip()
            if line == "EXPORTS":
                in_exports = True
            elif line and in_exports:
                names.add(line.split()[0])
    return names


def imports(tool, module):
    """The engine and host functions a module calls (see above)."""
    return {name for kind, name in nm(tool, module, "--undefined-only")
            if kind == "U" and "@" not in name and not name.startswith("__")}


def exported_functions(tool, libs):
    names = set()
    for lib in libs:
        names |= {name.split("@")[0] for kind, name in nm(tool, lib, "--defined-only") if kind == "T"}
    return names


def nm(tool, path, *flags):
    """[(kind letter, name)] of the dynamic symbols nm prints."""
    run = subprocess.run([tool, "-D", *flags, path], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"check_imports: {tool} failed on {path}: {run.stderr.strip()}")
    symbols = []
    for line in run.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            symbols.append((parts[-2], parts[-1]))
    return symbols


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nm", required=True)
    ap.add_argument("--module", required=True)
    ap.add_argument("--list", action="append", required=True)
    ap.add_argument("--library", action="append", default=[])
    ap.add_argument("--engine")
    ap.add_argument("--same-engine-calls-as")
    args = ap.parse_args()

    listed = {}
    for path in args.list:
        for name in def_names(path):
            listed[name] = path
    errors = []

    imported = imports(args.nm, args.module)
    if not imported:
        errors.append(f"{args.module} imports no engine or host function: nothing was checked")
    for name in sorted(imported - set(listed)):
        errors.append(f"the module calls {name}, which no import list names")

    if args.library:
        exported = exported_functions(args.nm, args.library)
        for name in sorted(set(listed) - exported):
            errors.append(f"{listed[name]} names {name}, which no library exports as a function")

    if args.engine:
        engine = exported_functions(args.nm, [args.engine])
        for name in sorted(n for n in imported - engine if n.startswith("JS_")):
            errors.append(f"the module calls {name}, which {args.engine} does not export")
        for name in sorted(n for n in set(listed) - engine if n.startswith("JS_")):
            errors.append(f"{listed[name]} names {name}, which {args.engine} does not export")

    if args.same_engine_calls_as:
        # A function one header makes inline and the other a call: the module
        # built against ours would skip (or add) an engine call.
        other = {n for n in imports(args.nm, args.same_engine_calls_as) if n.startswith("JS_")}
        mine = {n for n in imported if n.startswith("JS_")}
        for name in sorted(mine - other):
            errors.append(f"{args.module} calls {name}, which {args.same_engine_calls_as} does not")
        for name in sorted(other - mine):
            errors.append(f"{args.same_engine_calls_as} calls {name}, which {args.module} does not")

    for e in errors:
        print(f"check_imports: {e}", file=sys.stderr)
    if errors:
        sys.exit(1)
    print(f"check_imports: the module's {len(imported)} engine and host functions are all listed")
    if args.engine:
        calls = sorted(n for n in imported if n.startswith("JS_"))
        print(f"check_imports: its {len(calls)} engine functions are all exported by {args.engine}")


if __name__ == "__main__":
    main()
