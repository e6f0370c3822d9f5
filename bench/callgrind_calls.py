#!/usr/bin/env python3
"""What the module's calls out of itself cost, per operation, from callgrind.

    bench/callgrind_calls.py --bench build-bench/bin/bench_e2e Get/1 Notify/1
    bench/callgrind_calls.py --bench build-bench/bin/bench_e2e --steps Get/1   # and by step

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

--steps sums an operation's instructions by the step of the module they
serve (STEPS below names each step's functions): a step's own code and the
calls it makes, where a call that holds nested module work (a request's
message holds the device's reply to the handler; a property read holds the
class's hook) gives that work to its own step; the device's own share of a
request's message is a row of its own.
"""
import argparse
import collections
import os
import re

import callgrind_count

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
    with open(path, errors="replace") as f:
        lines = list(callgrind_count.parsed_lines(f))
    # First pass: the file each function is defined in.
    file_of = {}
    file = None
    for key, text, _ in lines:
        if key == "fl":
            file = text
        elif key == "fn":
            file_of.setdefault(text, file)
    fn = cfn = calls = None
    out = collections.defaultdict(lambda: [0, 0])
    pending = []
    own = collections.Counter()
    for key, text, line in lines:
        c = line[0]
        if c.isdigit() or c in "+-*":
            parts = line.split()
            cost = int(parts[1]) if len(parts) >= 2 else 0
            if calls is not None:
                pending.append((fn, cfn, calls, cost))
                calls = None
            elif in_module(file_of.get(fn)):
                own[short(fn)] += cost
        elif line.startswith(("summary:", "totals:")):
            out[("total", "", "")][1] = int(line.split()[1])
        elif key == "calls":
            calls = int(text.split()[0])
        elif key == "fn":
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
    for f, cost in own.items():
        out[("own", f, "")][1] += cost
    return out


# The module's functions by the step of a request they belong to.
STEPS = [
    ("the method: its record, result, roots; the reply taken, converted, freed",
     ["velaapi_request_method", "velaapi_getcount", "velaapi_this_record", "velaapi_take_reply",
      "velaapi_record", "velaapi_get", "velaapi_set", "velaapi_call", "velaapi_getstring"]),
    ("the property hook (a method or property read of the instance)", ["velaapi_getprop", "velaapi_tinyid"]),
    ("request text from script values",
     ["velaapi_args_to_string", "velaapi_one_arg_to_string", "velaapi_quote_string", "velaapi_quote_wraps",
      "velaapi_count_quotes", "velaapi_array_to_string", "velaapi_join", "velaapi_object_text",
      "velaapi_text_element", "velaapi_value_text"]),
    ("the request: checks, routing, the string object, the message",
     ["velaapi_send", "velaapi_handlemessage", "velaapi_has_device", "velaapi_register_names",
      "velaapi_find_device", "velaapi_names_complete", "velaapi_request_name", "velaapi_id_prefix"]),
    ("the incoming handler: escaped copy, request bracket, context frame, atoms read",
     ["velaapi_api_sendmessage", "velaapi_escape_separators", "velaapi_find_selector", "velaapi_notification",
      "velaapi_parse_atoms", "velaapi_store_reply", "velaapi_drop_reply", "velaapi_current_context"]),
    ("reply atoms to script values",
     ["velaapi_atoms_to_jsval", "velaapi_atom_element", "velaapi_apply_mode", "velaapi_dict_value",
      "velaapi_parse_dict", "velaapi_unescape_json", "velaapi_skip_nulls"]),
    ("the observer callback (cb_private, property, the array, the call)",
     ["velaapi_observer_callback", "velaapi_callback_atoms", "velaapi_call_callback", "velaapi_property_symbol",
      "velaapi_free_atoms", "velaapi_newblock"]),
]
# Calls out of the module whose cost contains a nested entry into it, by the
# function entered: a request's message holds the device's reply to the
# handler, a property read holds the class's getProperty hook.
CONTAINS = {"object_method_typed": "velaapi_api_sendmessage", "JS_GetProperty": "velaapi_getprop"}


def step_of(fn):
    base = fn.split("'")[0].split(".")[0]
    for title, names in STEPS:
        if base in names:
            return title
    return "other module code"


def steps(name, per, total):
    """The operation's instructions by step: the module's own code and the
    calls it makes, with what a call holds of nested module work moved to
    that work's own step; the device's share of a request's message, and
    the script side (the loop, the engine's call into the module) apart."""
    notify = name.startswith(("Notify", "Observers"))
    top = 0.0
    nested = collections.Counter()
    for (direction, caller, callee), (n, inclusive) in per.items():
        if direction != "in":
            continue
        base = callee.split("'")[0]
        if notify and base == "velaapi_api_sendmessage" and "'" not in caller:
            top += inclusive
        elif not notify and base != "velaapi_api_sendmessage":
            top += inclusive
        else:
            nested[base] += inclusive
    rows = collections.Counter()
    device = 0.0
    holders = collections.Counter()
    for (direction, caller, callee), (n, inclusive) in per.items():
        if direction == "out" and callee.split("'")[0] in CONTAINS:
            holders[CONTAINS[callee.split("'")[0]]] += inclusive
    for (direction, caller, callee), (n, inclusive) in per.items():
        if direction == "own":
            rows[step_of(caller)] += inclusive
        elif direction == "out":
            base = callee.split("'")[0]
            if base in CONTAINS and holders[CONTAINS[base]] > 0:
                share = inclusive / holders[CONTAINS[base]]
                inclusive -= share * nested[CONTAINS[base]]
                if base == "object_method_typed":
                    device += inclusive
                    continue
            rows[step_of(caller)] += inclusive
    print("%s by step (instructions per operation; all %.0f):" % (name, total))
    outside = ("outside the module: the loop, the outside change, the device's delivery" if notify else
               "the script side: the loop, the engine's call into the module")
    print("  %7.0f  %s" % (total - top, outside))
    for title, _ in STEPS + [("other module code", [])]:
        if rows[title] >= 1:
            print("  %7.0f  %s" % (rows[title], title))
    if device:
        print("  %7.0f  the device's own work and the host's dispatch of the request" % device)


def run(bench, name, ops):
    return callgrind_count.run_callgrind(bench, name, ops, edges)


def main():
    global ROOT
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", required=True)
    ap.add_argument("--root", default=ROOT, help="the source tree the benchmark was built from")
    ap.add_argument("--ops", type=int, default=5000, help="operations of the smaller run")
    ap.add_argument("--steps", action="store_true",
                    help="also sum each operation's instructions by the step of the module they serve")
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
            if n > 0.01 or (key[0] in ("own", "total") and inclusive > 0.5):
                per[key] = (n, inclusive)
        print("## %s" % name)
        for direction, title in (("in", "calls into the module"), ("out", "calls out of the module")):
            rows = sorted(((v[1], k, v[0]) for k, v in per.items() if k[0] == direction), reverse=True)
            print("%s: %.0f instructions in all" % (title, sum(r[0] for r in rows)))
            for inclusive, (_, caller, callee), n in rows:
                print("  %7.0f  %4.1f x  %s -> %s" % (inclusive, n, caller, callee))
        if args.steps:
            steps(name, per, per.get(("total", "", ""), (0, 0))[1])
        print()


if __name__ == "__main__":
    main()
