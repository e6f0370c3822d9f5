#!/usr/bin/env python3
"""cli_cases.py -- runs zephost as a user would, from tables of cases: the
application's language (refused and kept syntax, the built-ins a script
sees, --modern), -e, - (standard input), -i (the REPL through piped input),
a UTF-8 byte-order mark, and the stack of an uncaught error.

    python3 cli_cases.py --zephost build/bin/zephost syntax
    python3 cli_cases.py --zephost build/bin/zephost --list
    python3 cli_cases.py --zephost build-js185/bin/zephost --engine js185 globals

Each group is one CTest test; exit status 0 when every case of the group
holds, 1 otherwise (each failed case is printed with what zephost did).
--engine js185: zephost runs on SpiderMonkey 1.8.5 itself, whose language is
the application's: no syntax check (the engine's own errors), its own
built-ins, stacks without columns.
"""

import argparse
import os
import subprocess
import sys
import tempfile

MSG = "not available in the application's engine: "

# Refused: (source, "LINE:COLUMN", what).  Each also runs under --modern.
REFUSED = [
    ("let x = 1;", "1:1", "let"),
    ("var f = function () {};\nvar g = x => x;", "2:9", "arrow functions"),
    ("class A {}", "1:1", "classes"),
    ("var s = `a${1}b`;", "1:9", "template literals"),
    ("function f(a = 1) {}", "1:16", "default parameters"),
    ("function f(a, ...b) {}", "1:18", "rest parameters"),
    ("Math.max(...[1, 2]);", "1:10", "spread"),
    ("var a = [...[1]];", "1:10", "spread"),
    ("var k = 'a', o = {[k]: 1};", "1:19", "computed keys"),
    ("var o = {m() { return 1; }};", "1:10", "shorthand methods"),
    ("var a = 1, o = {a};", "1:17", "shorthand properties"),
    ("for (var x of [1]) {}", "1:1", "for-of"),
    ("function* g() { yield 1; }", "1:11", "generators"),
    ("async function f() {}", "1:16", "async functions"),
    ("var o = {}, a = o?.b;", "1:17", "optional chaining"),
    ("var a = null ?? 1;", "1:9", "??"),
    ("var a = 2 ** 3;", "1:9", "**"),
    ("var a = 2; a **= 3;", "1:12", "**="),
    ("var a = 1n;", "1:9", "BigInt literals"),
    ("var a = 1_000;", "1:9", "numeric separators"),
    ("var r = /a/u;", "1:9", "the regular-expression flag u"),
    ("var r = /a/s;", "1:9", "the regular-expression flag s"),
    ("var a = 0b101;", "1:9", "binary literals"),
    ("var a = 0o17;", "1:9", "0o octal literals"),
    ("var s = '\\u{41}';", "1:9", "\\u{...} escapes"),
    ("function F() { return new.target; }", "1:23", "new.target"),
    ("function t(s) { return s; }\nt`x`;", "2:1", "tagged templates"),
    ("var o = {...{a: 1}};", "1:10", "object spread"),
    ("var {a, ...b} = {a: 1};", "1:9", "rest in destructuring"),
    ("var [a, ...b] = [1];", "1:9", "rest in destructuring"),
    ("var {a = 1} = {};", "1:6", "defaults in destructuring"),
    ("var [a = 1] = [];", "1:6", "defaults in destructuring"),
    ("var k = 'a', {[k]: a} = {a: 1};", "1:15", "computed keys in destructuring"),
    ("var a = 0; a ||= 1;", "1:12", "logical assignment"),
    ("var a = 0; a ??= 1;", "1:12", "logical assignment"),
    ("try { throw 1; } catch { }", "1:24", "optional catch binding"),
    ("var p = import('x');", "1:9", "import()"),
    ("var x = 1;\n\n  if (x) { let y = 2; }", "3:12", "let"),
    ("Math.max(1, 2,);", "1:13", "trailing commas in argument lists"),
    ("function f(a, b,) {}", "1:15", "trailing commas in parameter lists"),
    ("var r = /(?<=a)b/;", "1:9", "regular-expression lookbehind"),
    ("var r = /(?<n>a)/;", "1:9", "regular-expression named groups"),
]

# Kept: sources that run as they are and post "ok".
KEPT = [
    "const a = 1; post(a === 1 ? 'ok' : 'bad');",
    "var o = {get a() { return 1; }, set a(v) {}}; post(o.a === 1 ? 'ok' : 'bad');",
    "var {a, b: [c, d]} = {a: 1, b: [2, 3]}; post(a + c + d === 6 ? 'ok' : 'bad');",
    "var [x, , y] = [1, 2, 3]; post(x + y === 4 ? 'ok' : 'bad');",
    "var p, q; [p, q] = [1, 2]; post(p + q === 3 ? 'ok' : 'bad');",
    "function f({a}, [b]) { return a + b; } post(f({a: 1}, [2]) === 3 ? 'ok' : 'bad');",
    "var r = /a/y; post(r.sticky ? 'ok' : 'bad');",
    "var o = {'a b': 1, 2: 2, __proto__: null}; post(o['a b'] + o[2] === 3 ? 'ok' : 'bad');",
    "post(017 === 15 && 0x1f === 31 && 1e1 === 10 ? 'ok' : 'bad');",
    "if (true) { function g() { return 1; } } post(g() === 1 ? 'ok' : 'bad');",
    "post(String(/a/gi) + ' ' + 'a,b'.split(/,/).length === '/a/gi 2' ? 'ok' : 'bad');",
    "post([3, 1, 2].map(function (x) { return x * 2; }).sort().join() === '2,4,6' ? 'ok' : 'bad');",
    "post(/[(?<]/.test('<') && Math.max(1 /* , */) === 1 ? 'ok' : 'bad');",
    "l: function f() { return 1; } post(f() === 1 ? 'ok' : 'bad');",
]
# Refused above, run by SpiderMonkey 1.8.5 itself: '\\u{41}' is "u{41}" there
# (the check refuses what would mean something else on 102).
RUN_BY_185 = {"var s = '\\u{41}';"}

# Globals: what a script's global and the built-ins hold, and what is gone.
ES5_GLOBALS = sorted("""
Array ArrayBuffer Boolean Date Error EvalError Float32Array Float64Array Function
Infinity Int16Array Int32Array Int8Array InternalError JSON Math NaN Number Object
RangeError ReferenceError RegExp String SyntaxError TypeError URIError Uint16Array
Uint32Array Uint8Array Uint8ClampedArray decodeURI decodeURIComponent encodeURI
encodeURIComponent escape eval isFinite isNaN parseFloat parseInt undefined unescape
Dict Patcher VelaAPI host jsarguments patcher post names
""".split())   # the host's globals, and the script's own function names
MEMBERS = {
    "Object": "create defineProperties defineProperty freeze getOwnPropertyDescriptor "
              "getOwnPropertyNames getPrototypeOf isExtensible isFrozen isSealed keys length "
              "name preventExtensions prototype seal",
    "Array": "isArray length name prototype",
    "Array.prototype": "concat constructor every filter forEach indexOf join lastIndexOf "
                       "length map pop push reduce reduceRight reverse shift slice some sort "
                       "splice toLocaleString toString unshift",
    "String": "fromCharCode length name prototype",
    # The number constants below EPSILON are non-configurable in SpiderMonkey 102: a limit.
    "Number": "EPSILON MAX_SAFE_INTEGER MAX_VALUE MIN_SAFE_INTEGER MIN_VALUE NEGATIVE_INFINITY "
              "NaN POSITIVE_INFINITY length name prototype",
    "Math": "E LN10 LN2 LOG10E LOG2E PI SQRT1_2 SQRT2 abs acos asin atan atan2 ceil cos exp "
            "floor log max min pow random round sin sqrt tan",
    "Object.getPrototypeOf(Int8Array.prototype)":
        "buffer byteLength byteOffset constructor length set subarray toString",
}
# The same on SpiderMonkey 1.8.5 itself, the application's engine.  Functions
# have own arguments, arity and caller; the typed arrays share no prototype of
# their own (the one asked for above is Object.prototype).
ES5_GLOBALS_185 = sorted(ES5_GLOBALS + "Iterator Namespace Proxy QName StopIteration XML XMLList "
                                       "isXMLName uneval".split())
FUNCTION_OWN_185 = " arguments arity caller"
MEMBERS_185 = {
    "Object": MEMBERS["Object"] + FUNCTION_OWN_185,
    "Array": "concat every filter forEach indexOf isArray join lastIndexOf length map name pop "
             "prototype push reduce reduceRight reverse shift slice some sort splice unshift"
             + FUNCTION_OWN_185,
    "Array.prototype": MEMBERS["Array.prototype"] + " toSource",
    "String": "charAt charCodeAt concat fromCharCode indexOf lastIndexOf length localeCompare "
              "match name prototype quote replace search slice split substr substring "
              "toLocaleLowerCase toLocaleUpperCase toLowerCase toUpperCase trim trimLeft trimRight"
              + FUNCTION_OWN_185,
    "Number": "MAX_VALUE MIN_VALUE NEGATIVE_INFINITY NaN POSITIVE_INFINITY length name prototype"
              + FUNCTION_OWN_185,
    "Math": MEMBERS["Math"] + " toSource",
    "Object.getPrototypeOf(Int8Array.prototype)":
        "__defineGetter__ __defineSetter__ __lookupGetter__ __lookupSetter__ constructor "
        "hasOwnProperty isPrototypeOf propertyIsEnumerable toLocaleString toSource toString "
        "unwatch valueOf watch",
}
GLOBALS_SCRIPT = """
function names(o) { return Object.getOwnPropertyNames(o).sort().join(" "); }
post("global", names(this), "\\n");
%s
""" % "\n".join('post(%r, names(%s), "\\n");' % (k, k) for k in MEMBERS)
MODERN_SCRIPT = ("post([typeof Map, typeof Promise, typeof Symbol, typeof Reflect, typeof globalThis,"
                 " typeof Object.assign, typeof Array.from, typeof 'a'.includes].join(' '));")


class Runner:
    def __init__(self, zephost, engine):
        self.zephost = zephost
        self.real = engine == "js185"   # SpiderMonkey 1.8.5 itself
        self.failures = 0
        self.tmp = tempfile.mkdtemp(prefix="cli_cases_")

    def file(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def run(self, args, stdin=b""):
        p = subprocess.run([self.zephost] + args, input=stdin, capture_output=True,
                           timeout=120, cwd=self.tmp)
        return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")

    def expect(self, what, got, ok):
        if not ok:
            self.failures += 1
            status, out, err = got
            print("FAIL %s\n  status %d\n  stdout: %r\n  stderr: %r" % (what, status, out, err))


def group_syntax(r):
    for i, (source, where, what) in enumerate(REFUSED):
        path = r.file("refused%d.js" % i, source)
        got = r.run([path])
        if r.real:
            # The engine's own refusal (a syntax error, or an error where it runs), or it runs.
            want = 0 if source in RUN_BY_185 else 1
            r.expect("1.8.5 on %r" % source, got, got[0] == want and MSG not in got[2] and got[1] == "")
            continue
        line = "%s:%s: %s%s" % (path, where, MSG, what)
        r.expect("refused %r" % source, got, got[0] == 1 and line in got[2].splitlines() and got[1] == "")
        got = r.run(["--modern", path])
        r.expect("--modern runs %r" % source, got, MSG not in got[2])
    for i, source in enumerate(KEPT):
        got = r.run([r.file("kept%d.js" % i, source)])
        r.expect("kept %r" % source, got, got[:2] == (0, "ok") and got[2] == "")
    # A prelude is checked too, and the script after it does not run.
    prelude = r.file("prelude.js", "var f = () => 1;")
    got = r.run(["--prelude", prelude, "-e", "post('ran')"])
    refusal = prelude + (":1: SyntaxError" if r.real else ":1:9: " + MSG + "arrow functions")
    r.expect("refused prelude", got, got[0] == 1 and refusal in got[2] and "ran" not in got[1])
    # Syntax the old engine had but SpiderMonkey 102 cannot parse gets the engine's own
    # error there; 1.8.5 runs it.
    got = r.run(["-e", "var f = function (x) x * 2; post(f(21));"])
    if r.real:
        r.expect("expression closure", got, got[:3] == (0, "42", ""))
    else:
        r.expect("expression closure", got, got[0] == 1 and "SyntaxError" in got[2] and MSG not in got[2])


def group_globals(r):
    got = r.run([r.file("globals.js", GLOBALS_SCRIPT)])
    lines = dict(l.strip().split(" ", 1) for l in got[1].splitlines() if " " in l.strip())
    want = {"global": " ".join(ES5_GLOBALS_185 if r.real else ES5_GLOBALS)}
    want.update(MEMBERS_185 if r.real else MEMBERS)
    for key, names in want.items():
        r.expect("members of %s: want %s, got %s" % (key, names, lines.get(key)), got,
                 got[0] == 0 and lines.get(key, "").split() == sorted(names.split()))
    got = r.run(["-e", MODERN_SCRIPT])
    r.expect("removed built-ins are absent", got, got[:2] == (0, " ".join(["undefined"] * 8)))
    got = r.run(["--modern", "-e", MODERN_SCRIPT])
    modern = "undefined " * 7 + "undefined" if r.real else \
        "function function function object object function function function"
    r.expect("--modern keeps them (1.8.5 has none)", got, got[:2] == (0, modern))


def group_entry(r):
    got = r.run(["-e", "post(jsarguments.join('|'), 1 + 1)", "a", "2"])
    r.expect("-e CODE ARG...", got, got[:2] == (0, "-e|a|2 2"))
    got = r.run(["-e", "nosuch()"])
    r.expect("-e error", got, got[0] == 1 and "-e:1: ReferenceError" in got[2])
    got = r.run(["-", "x"], stdin=b"post('from stdin', jsarguments.join('|'));")
    r.expect("- reads standard input", got, got[:2] == (0, "from stdin -|x"))
    got = r.run([], stdin=b"post(1)")
    r.expect("no script, piped stdin: usage", got, got[0] == 2 and "no script given" in got[2] and got[1] == "")
    bom = b"\xef\xbb\xbf"
    script = r.file("bom.js", bom + b"post('bom', typeof fromPrelude);")
    prelude = r.file("bom_prelude.js", bom + b"var fromPrelude = 1;")
    got = r.run(["--prelude", prelude, script])
    r.expect("byte-order marks", got, got[:2] == (0, "bom number"))
    path = r.file("stack.js", "function inner() {\n    throw new Error('deep');\n}\n"
                              "function outer() { inner(); }\nouter();\n")
    got = r.run([path])
    col = (lambda c: "") if r.real else (lambda c: ":%d" % c)   # 1.8.5's stacks have no columns
    want = [path + ":2: Error: deep", "    at inner (%s:2%s)" % (path, col(11)),
            "    at outer (%s:4%s)" % (path, col(20)), "    at %s:5%s" % (path, col(1))]
    r.expect("stack of an uncaught error", got, got[0] == 1 and got[2].splitlines()[:4] == want)


REPL_INPUT = b"""var a = [1, "two", {b: 3, "c d": [4]}];
a
function twice(x) {
  return 2 * x;
}
twice(21)
post("posted")
nosuchname
"still here"
({n: null, u: undefined, f: twice, o: {p: {q: {r: 1}}}})
var self = {}; self.me = self; self
new VelaAPI("garden").type
var f = x => x;
[/ab+/g, new Date(0).getTime()]
"""
REPL_OUTPUT = """undefined
[1, "two", {b: 3, "c d": [4]}]
undefined
42
posted
undefined
"still here"
{n: null, u: undefined, f: [Function: twice], o: {p: {q: [Object]}}}
{me: [Circular]}
"Garden"
[/ab+/g, 0]
"""


def group_repl(r):
    got = r.run(["-i"], stdin=REPL_INPUT)
    r.expect("REPL output", got, got[:2] == (0, REPL_OUTPUT))
    arrow = "repl:13: SyntaxError" if r.real else "repl:13:9: " + MSG + "arrow functions"
    r.expect("REPL errors", got, "repl:8: ReferenceError: nosuchname is not defined" in got[2]
             and arrow in got[2])
    # After a script, the REPL works in that script's global.
    got = r.run(["-i", "-e", "var fromScript = [1, 2];"], stdin=b"fromScript.length\n")
    r.expect("REPL after a script", got, got[:2] == (0, "2\n"))
    # --timeout stops an input that loops, the REPL goes on, and the limit is each
    # input's own: a later input is not stopped by the time already spent.
    got = r.run(["-i", "--timeout", "1"],
                stdin=b"while (true) {}\n'next'\nvar t = Date.now(); while (Date.now() - t < 600) {}\n"
                      b"var u = Date.now(); while (Date.now() - u < 600) {}\n'last'\n")
    r.expect("REPL --timeout", got, got[:2] == (0, '"next"\nundefined\nundefined\n"last"\n')
             and "zephost: timeout after 1s at repl:1" in got[2].splitlines())
    # Input that never finishes gets the engine's syntax error at the end.
    got = r.run(["-i"], stdin=b"(function () {\n")
    r.expect("REPL unfinished input", got, got[0] == 0 and "repl:2: SyntaxError" in got[2])


GROUPS = {"syntax": group_syntax, "globals": group_globals, "entry": group_entry, "repl": group_repl}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zephost", required=True)
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--engine", default="mozjs102", choices=["mozjs102", "js185"])
    ap.add_argument("groups", nargs="*")
    args = ap.parse_args()
    if args.list:
        print(" ".join(GROUPS))
        return 0
    r = Runner(os.path.abspath(args.zephost), args.engine)
    for name in args.groups or GROUPS:
        GROUPS[name](r)
    return 1 if r.failures else 0


if __name__ == "__main__":
    sys.exit(main())
