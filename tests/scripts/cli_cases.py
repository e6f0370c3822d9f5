#!/usr/bin/env python3
"""cli_cases.py -- runs zephost as a user would, from tables of cases: the
application's language (refused and kept syntax, the built-ins a script
sees, --modern), -e, - (standard input), -i (the REPL through piped input, and on
a pseudo-terminal: Ctrl-C, Ctrl-D, Tab, the history),
a UTF-8 byte-order mark, the stack of an uncaught error, the inputs' limit,
outputs that are inputs and failed writes, the JUnit report's XML, the text
encodings of --encoding, --timeout's numbers and lines, usage errors and the
help's metavariables, the docs held to zephost (docs/zephost.md's options and
host tools, the listings of docs/extensions.md), --check, --trace - (the trace
among the script's output), --coverage's lcov (drawn by genhtml) and --watch
(zephost in the background, files changed under it, Ctrl-C; every wait bounded),
and the test runner as a user sees it.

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
import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from xml.etree import ElementTree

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
    ("var x = 1;\n\n  if (x) { let y = 2; }", "3:12", "let"),
    ("Math.max(1, 2,);", "1:13", "trailing commas in argument lists"),
    ("function f(a, b,) {}", "1:15", "trailing commas in parameter lists"),
    ("var r = /(?<=a)b/;", "1:9", "regular-expression lookbehind"),
    ("var r = /(?<n>a)/;", "1:9", "regular-expression named groups"),
    ("var s = `t`;", "1:9", "template literals"),
]

# Refused by the application's engine with its own SyntaxError, run by SpiderMonkey 102.
OLD_ERRORS = [
    ("var o = {get a() { return 1; },\n  get a() { return 2; }};", "2:7",
     "property name a appears more than once in object literal"),
    ("var o = {a: 1, set a(v) {}};", "1:20", "property name a appears more than once in object literal"),
    ("'use strict'; var o = {a: 1, a: 2};", "1:30", "property name a appears more than once in object literal"),
]

# The application's own syntax, which SpiderMonkey 102 cannot run: (source, "LINE:COLUMN", what).
ELSEWHERE_LINE = ": runs in the application's engine but not in this zephost (SpiderMonkey 102): "
ELSEWHERE_HINT = "; the build on the real engine runs it (-DVELA_ENGINE=js185, see README)"
ELSEWHERE = [
    ("post('ran');\nfor each (var x in [1]) ;", "2:1", "for each"),
    ("var x = <a><b/></a>;", "1:9", "E4X"),
    ("var y = o.@b;", "1:11", "E4X"),
    ("var f = function (x) x * 2;", "1:9", "expression closures"),
    ("var a = [x for (x in {})];", "1:12", "array comprehensions"),
    ("var g = (x for (x in {}));", "1:12", "generator expressions"),
    ("try { } catch (e if e) { }", "1:9", "conditional catch clauses"),
    ("const k;", "1:1", "const without an initialiser"),
    ("const a = 1, b;", "1:1", "const without an initialiser"),
    ("if (true) const c = 1;", "1:11", "const as the body of a statement"),
    ("{ function f() {} var f; }", "1:3", "a function and a var of one name in one block"),
    ("var class = 1;", "1:5", "the word class as a name"),
    ("var p = import('x');", "1:9", "the word import as a name"),
    ("var n\\u0065w = 1;", "1:5", "keywords written with escapes"),
    ("var let = [1];\nlet\n[0] = 2;", "2:1", "let followed by ["),
    ("var s = '\\u{41}';", "1:9", "\\u{...} in strings (the old engine reads it as u{...})"),
    ("var s = '\\xG';", "1:9", "malformed \\x or \\u escapes in strings"),
]

# Kept: sources that run as they are and post "ok".
KEPT = [
    "const a = 1; post(a === 1 ? 'ok' : 'bad');",
    "function f() { if (true) { const c = 1; } return typeof d + c; const d = 2; } "
    "post(f() === 'undefined1' ? 'ok' : 'bad');",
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
    "var o = {get a() { return 1; }, set a(v) {}, b: 1, b: 2}; post(o.a + o.b === 3 ? 'ok' : 'bad');",
    "var x = 1; post(eval('x + 1') === 2 && Function('a', 'return a * x')(3) === 3 ? 'ok' : 'bad');",
    "post([1].concat([2]).length === 2 && 'a\\x41'.length === 2 ? 'ok' : 'bad');",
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

    def run(self, args, stdin=b"", stdout=subprocess.PIPE, memory=None):
        """stdin: bytes, or a file to read from; stdout: a file instead of the captured
        text; memory: a limit of the address space in bytes."""
        feed = {"input": stdin} if isinstance(stdin, bytes) else {"stdin": stdin}
        limit = (lambda: resource.setrlimit(resource.RLIMIT_AS, (memory, memory))) if memory else None
        p = subprocess.run([self.zephost] + args, stdout=stdout, stderr=subprocess.PIPE,
                           timeout=120, cwd=self.tmp, preexec_fn=limit, **feed)
        return p.returncode, (p.stdout or b"").decode(errors="replace"), p.stderr.decode(errors="replace")

    def sanitized(self):
        """True for a sanitizer build, which a limit of the address space stops from starting."""
        with open(self.zephost, "rb") as f:
            return b"AddressSanitizer" in f.read()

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
    if r.real:
        # SpiderMonkey 1.8.5 itself runs its own syntax; nothing is checked before it.
        got = r.run(["-e", "var f = function (x) x * 2; post(f(21));"])
        r.expect("expression closure", got, got[:3] == (0, "42", ""))
        return
    for i, (source, where, what) in enumerate(OLD_ERRORS):
        path = r.file("old_error%d.js" % i, source)
        got = r.run([path])
        line = "%s:%s: SyntaxError: %s (so the application's engine refuses it)" % (path, where, what)
        r.expect("old engine's error %r" % source, got, got[0] == 1 and line in got[2].splitlines())
    # The application's own syntax that SpiderMonkey 102 cannot run: a line and status 3, nothing run.
    for i, (source, where, what) in enumerate(ELSEWHERE):
        path = r.file("elsewhere%d.js" % i, source)
        got = r.run([path])
        line = path + ":" + where + ELSEWHERE_LINE + what + ELSEWHERE_HINT
        r.expect("elsewhere %r" % source, got, got[:2] == (3, "") and got[2].splitlines() == [line])
    # A script that fails beside one that only the application runs: the failure's status.
    got = r.run(["--script", r.file("elsewhere_a.js", "for each (var x in [1]) ;"), "-e", "nosuch()"])
    r.expect("status 1 over 3", got, got[0] == 1 and ELSEWHERE_LINE in got[2])
    # Code made from strings is checked as a script; a refusal can be caught.
    got = r.run(["-e", "var out = []; ['let z = 3', 'var f = x => x', 'for each (var v in [1]) ;', "
                       "'({get a() {}, get a() {}})', '1 + 1'].forEach(function (s) { try { out.push(eval(s)); } "
                       "catch (e) { out.push(e.name); } }); post(out.join(' '));"])
    r.expect("eval of refused code throws", got, got[:2] == (0, "EvalError EvalError EvalError EvalError 2"))
    for code, what in (("Function('return x => x')", "not available in the application's engine: arrow functions"),
                       ("(0, eval)('let q = 1')", "not available in the application's engine: let"),
                       ("eval('for each (var v in [1]) ;')", ELSEWHERE_LINE[2:] + "for each")):
        got = r.run(["-e", code])
        r.expect("uncaught refusal of %r" % code, got, got[0] == 1 and
                 ("-e:1: EvalError: code made from a string is refused: " + what) in got[2].splitlines())
    # A check that cannot decide refuses; a long ES5 expression is decided.
    path = r.file("deep_arrow.js", "post('ran'); var f = x => x; var e = " + "[" * 10000 + "]" * 10000 + ";")
    got = r.run([path])
    r.expect("undecided check fails closed", got, got[0] == 1 and got[1] == "" and
             (path + ": the syntax check c") in got[2])
    got = r.run([r.file("long_sum.js", "var x = 1; post(x" + " + x" * 200000 + ");")])
    r.expect("a 200 000-term expression", got, got[:2] == (0, "200001"))
    got = r.run([r.file("long_arrow.js", "post('ran'); var f = y => y; var e = 1" + " + 1" * 200000 + ";")])
    r.expect("a 200 000-term expression beside an arrow", got, got[:2] == (1, "") and
             (MSG + "arrow functions") in got[2])
    got = r.run([r.file("table.js", "var t = [" + ",".join(str(i) for i in range(200000)) + "]; post(t.length);")])
    r.expect("a table of 200 000 numbers", got, got[:2] == (0, "200000"))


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
function P() { this.a = 1; } new P()
[new Uint8Array([1, 2, 3]), Math]
new VelaAPI("garden")
function inner() { return new Error("deep"); } inner()
.help
.exit
"not reached"
"""
REPL_OUTPUT = """undefined
[ 1, "two", { b: 3, "c d": [ 4 ] } ]
undefined
42
posted
undefined
"still here"
{ n: null, u: undefined, f: [Function: twice], o: { p: { q: [Object] } } }
{ me: [Circular] }
"Garden"
[ /ab+/g, 0 ]
P { a: 1 }
[ Uint8Array(3) [ 1, 2, 3 ], Object [Math] {} ]
VelaAPI { path: "garden", id: "1", type: "Garden" }
Error: deep
    at inner (repl:18%s)
    at repl:18%s
"""


def group_repl(r):
    got = r.run(["-i"], stdin=REPL_INPUT)
    # 1.8.5's frames have no columns and name a function as "inner()".
    want = REPL_OUTPUT.replace("inner (", "inner() (") % ("", "") if r.real else REPL_OUTPUT % (":27", ":48")
    r.expect("REPL output", got, got[0] == 0 and got[1].startswith(want)
             and got[1][len(want):].startswith(".help ") and "not reached" not in got[1])
    arrow = "repl:13: SyntaxError" if r.real else "repl:13:9: " + MSG + "arrow functions"
    r.expect("REPL errors", got, "repl:8: ReferenceError: nosuchname is not defined" in got[2]
             and arrow in got[2])
    # A VelaAPI object that names nothing prints so, without asking the device
    # for what it cannot answer.
    got = r.run(["-i"], stdin=b'var v = new VelaAPI("nosuch"); v\nhost.removeDevice(); v\n')
    r.expect("REPL VelaAPI objects that name nothing", got,
             got[:2] == (0, 'VelaAPI { id: "0" }\nVelaAPI { valid: 0 }\n') and "no current object" not in got[2])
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
    if not r.real:   # 1.8.5 has no Promise
        # Under --modern the jobs an input queued run after its value is shown, before
        # the next input; a job that loops is stopped by --timeout and the REPL goes on.
        got = r.run(["-i", "--modern", "--timeout", "1"],
                    stdin=b"Promise.resolve(5).then(function (v) { post('job ' + v + '\\n'); }); 1\n"
                          b"(async function () { await null; post('after await\\n'); })(); 2\n"
                          b"Promise.resolve().then(function () { for (;;) {} }); 3\n'next'\n")
        r.expect("REPL Promise jobs", got, got[:2] == (0, '1\njob 5\n2\nafter await\n3\n"next"\n')
                 and "zephost: timeout after 1s at repl:3" in got[2].splitlines())
    # Input that never finishes gets the engine's syntax error at the end.
    got = r.run(["-i"], stdin=b"(function () {\n")
    r.expect("REPL unfinished input", got, got[0] == 0 and "repl:2: SyntaxError" in got[2])


class Terminal:
    """zephost -i on a pseudo-terminal of 80 columns, with HOME at home: keys in,
    what it writes (standard output and error) read back.  Every wait is bounded
    (WAIT seconds), and only bounds it: a case fails on what it saw."""
    WAIT = 60

    def __init__(self, zephost, home):
        self.seen = b""
        self.pos = 0   # where the last wait's text ended: the next one looks from there
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["HOME"] = home
            os.environ["TERM"] = "xterm"
            os.execv(zephost, [zephost, "-i"])
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))

    def keys(self, data):
        os.write(self.fd, data)

    def wait(self, text):
        """Reads until text (bytes) has appeared after what the last wait found; True when
        it has.  (One read may bring the text of several steps at once.)"""
        start = self.pos
        while text not in self.seen[start:]:
            ready, _, _ = select.select([self.fd], [], [], self.WAIT)
            if not ready:
                return False
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:     # the other side closed: zephost ended
                return False
            if not chunk:
                return False
            self.seen += chunk
        self.mark = start
        self.pos = self.seen.index(text, start) + len(text)
        return True

    def since(self):
        return self.seen[self.mark:]

    def close(self):
        """Waits for zephost's end (reading what is left): its exit status."""
        while True:
            ready, _, _ = select.select([self.fd], [], [], self.WAIT)
            if not ready:
                os.kill(self.pid, 9)
                break
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            self.seen += chunk
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)

    def shown(self):
        """What the screen's lines say, without the editor's moves and clears."""
        return re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", self.seen).decode(errors="replace")


class Screen:
    """What a terminal of width columns shows after data: the moves and clears
    the line editor writes (CR, LF, ESC [ n A, ESC [ n C, ESC [ J), and the
    wrap of a character past the last column, which waits for the next one."""

    def __init__(self, width, data):
        self.rows, self.row, self.col, pending = [[]], 0, 0, False
        text = data.decode(errors="replace")
        i = 0
        while i < len(text):
            c = text[i]
            m = re.match(r"\x1b\[(\d*)([A-Za-z])", text[i:])
            if m:
                n = int(m.group(1) or 1)
                if m.group(2) == "A":
                    self.row = max(0, self.row - n)
                elif m.group(2) == "C":
                    self.col = min(width - 1, self.col + n)
                elif m.group(2) == "J":
                    del self.line()[self.col:]
                    del self.rows[self.row + 1:]
                pending = False
                i += len(m.group(0))
                continue
            if c == "\r":
                self.col, pending = 0, False
            elif c == "\n":
                self.row, pending = self.row + 1, False
            else:
                if pending:
                    self.row, self.col, pending = self.row + 1, 0, False
                line = self.line()
                line.extend(" " * (self.col + 1 - len(line)))
                line[self.col] = c
                if self.col == width - 1:
                    pending = True
                else:
                    self.col += 1
            i += 1

    def line(self):
        while len(self.rows) <= self.row:
            self.rows.append([])
        return self.rows[self.row]

    def text(self):
        return ["".join(r).rstrip() for r in self.rows]


PROMPT = b"\r\x1b[J> "   # the editor draws its first line: "> " at the row's start


def group_terminal(r):
    """The REPL on a terminal: the banner, Ctrl-C, Ctrl-D, Tab and the history."""
    home = tempfile.mkdtemp(prefix="home_", dir=r.tmp)
    t = Terminal(r.zephost, home)
    # (what, keys, what must then appear); keys go in once the prompt is up, as a
    # user types them: keys typed ahead, while an entry runs, reach the terminal's
    # own line editing first.
    steps = [
        ("banner and prompt", b"", PROMPT),
        # Ctrl-C cancels the entry being written: it never runs.
        ("Ctrl-C cancels an entry", b"'never' + 'ran'\x03", b"^C\r\n" + PROMPT),
        ("after Ctrl-C", b"'next'\r", b'"next"\r\n' + PROMPT),
        # Ctrl-C while an entry runs stops it, and the REPL goes on in the same global.
        # (What the entry posts, not its echo, says that it runs.)
        ("a loop runs", b"var kept = 5; post('looping\\n'); for (;;) {}\r", b"looping\r\n"),
        ("Ctrl-C stops it", b"\x03", b"zephost: interrupted at repl:2\r\n" + PROMPT),
        ("the REPL goes on", b"kept + 1\r", b"6\r\n" + PROMPT),
        # Keys typed while an entry runs are not echoed among its output: they
        # wait for the next prompt.  (A SIGINT from kill, unlike Ctrl-C's, leaves
        # the keys typed before it.)
        ("another loop runs", b"post('again\\n'); for (;;) {}\r", b"again\r\n"),
        ("keys typed meanwhile", b"'typed ' + 'ahead'\r", None),
        ("a SIGINT stops it", "SIGINT", b"zephost: interrupted at repl:4\r\n" + PROMPT),
        ("the keys are the next entry", b"", b'"typed ahead"\r\n' + PROMPT),
        # Ctrl-D at the end of an unfinished entry drops it.
        ("an unfinished entry", b"(function () {\r", b"\r\n... "),
        ("Ctrl-D drops it", b"\x04", PROMPT),
        ("after Ctrl-D", b"'after'\r", b'"after"\r\n' + PROMPT),
        # Tab: a global, then a property; a word that several names share lists them.
        ("Tab completes a global", b"Mat\t", b"> Math"),
        ("Tab completes a property", b".fl\t", b"> Math.floor"),
        ("the completed entry runs", b"(2.5)\r", b"2\r\n" + PROMPT),
        ("Tab adds what names share", b"Math.at\t", b"> Math.atan"),
        ("then lists them", b"\t", b"atan   atan2\r\n" + PROMPT + b"Math.atan"),
        ("a VelaAPI object", b"\x15var pot = new VelaAPI('garden');\r", b"undefined\r\n" + PROMPT),
        ("Tab completes its property", b"pot.ty\t\r", b'"Garden"\r\n' + PROMPT),
        ("it prints with path, id and type", b"pot\r",
         b'VelaAPI { path: "garden", id: "1", type: "Garden" }\r\n' + PROMPT),
        # An entry of several lines is one history entry, recalled whole.
        ("an entry of three lines", b"function seven() {\r  return 7;\r}\r", b"undefined\r\n" + PROMPT),
        ("another entry", b"seven()\r", b"7\r\n" + PROMPT),
        ("Up twice recalls the three lines", b"\x1b[A\x1b[A", b"> function seven() {\r\n...   return 7;\r\n... }"),
        ("Down and Up go back to it", b"\x1b[B\x1b[A", b"... }"),
        ("and it runs again", b"\r", b"undefined\r\n" + PROMPT),
    ]
    for what, keys, want in steps:
        if keys == "SIGINT":
            os.kill(t.pid, signal.SIGINT)
        else:
            t.keys(keys)
        if want is None:
            continue
        ok = t.wait(want)
        r.expect("terminal: " + what, (0, t.shown()[-2000:], ""), ok)
        if not ok:
            break
    shown = t.shown()
    r.expect("terminal: banner", (0, shown[:200], ""),
             re.match(r"zephost \S+ on JavaScript-C .+\. Type \.help for help\.\r\n", shown) is not None)
    r.expect("terminal: nothing cancelled or dropped ran", (0, shown, ""),
             "neverran" not in shown and "SyntaxError" not in shown)
    held = shown[shown.find("again\r\n"):shown.find("interrupted at repl:4")]
    r.expect("terminal: keys typed while an entry runs are not echoed", (0, held, ""), "ahead" not in held)
    # Ctrl-D on an empty line ends the REPL with a new line.
    t.keys(b"\x04")
    status = t.close()
    r.expect("terminal: Ctrl-D on an empty line", (status, t.shown()[-200:], ""),
             status == 0 and t.shown().endswith("> \r\r\n"))
    # The history file holds each entry once a line, the three lines as one.
    path = os.path.join(home, ".zephost_history")
    history = open(path, "rb").read().decode().splitlines() if os.path.exists(path) else []
    seven = "function seven() {\\n  return 7;\\n}"
    r.expect("terminal: history file", (0, "\n".join(history), ""),
             history[-3:] == [seven, "seven()", seven] and "(function () {" not in history
             and "'never' + 'ran'" not in history and os.stat(path).st_mode & 0o777 == 0o600)
    # The next session starts with it: Up recalls the three lines (a second Up
    # would move up inside them).
    t = Terminal(r.zephost, home)
    ok = t.wait(PROMPT)
    t.keys(b"\x1b[A")
    ok = ok and t.wait(b"> function seven() {\r\n...   return 7;\r\n... }")
    t.keys(b"\r")
    ok = ok and t.wait(b"undefined\r\n" + PROMPT)
    t.keys(b".exit\r")
    status = t.close()
    r.expect("terminal: the history of the last session", (status, t.shown()[-500:], ""), ok and status == 0)
    # A long entry on a narrow terminal wraps, and edits redraw it in place:
    # 20 columns, an entry whose first line fills its row exactly, then a second
    # line of it, then a character changed in the first; then a line that
    # fills its row and one character more.
    t = Terminal(r.zephost, tempfile.mkdtemp(prefix="home_", dir=r.tmp))
    fcntl.ioctl(t.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 20, 0, 0))
    ok = t.wait(PROMPT)
    t.keys(b"[1, 2, 3, 4, 5, 6,\r")                       # 2 + 18 columns: the row is full
    ok = ok and t.wait(b"... ")
    # Up keeps the column (the end of the shorter first line), ten to the left:
    # after the 3, which becomes a 9.
    t.keys(b"7, 8, 9, 10, 11, 12, 13, 14]" + b"\x1b[A" + b"\x1b[D" * 10 + b"\x7f9")
    ok = ok and t.wait(b"9, 4")
    t.keys(b"\r")                      # the entry is drawn whole once more, then its value
    ok = ok and t.wait(b"13, 14 ]\r\n" + PROMPT)
    t.keys(b"'abcdefghijklmno'+")
    ok = ok and t.wait(b"'+")
    t.keys(b"1")
    ok = ok and t.wait(b"+1")
    t.keys(b"\r")
    ok = ok and t.wait(b'"abcdefghijklmno1"\r\n' + PROMPT)
    screen = Screen(20, t.seen).text()
    start = max([i for i, row in enumerate(screen) if row.startswith("> [1,")] or [0])
    rows = screen[start:start + 3]
    start = max([i for i, row in enumerate(screen) if row.startswith("> 'abc")] or [0])
    rows += screen[start - 1:start + 2]     # with the row above: a redraw that went too far up clears it
    want = ["> [1, 2, 9, 4, 5, 6,", "... 7, 8, 9, 10, 11,", " 12, 13, 14]",
            " 13, 14 ]", "> 'abcdefghijklmno'+", "1"]
    t.keys(b"\x04")
    status = t.close()
    r.expect("terminal: a long entry wraps", (status, "\n".join(screen), ""), ok and rows == want)
    # A history that cannot be written is said once; the REPL goes on.
    home = tempfile.mkdtemp(prefix="home_", dir=r.tmp)
    os.mkdir(os.path.join(home, ".zephost_history"))
    t = Terminal(r.zephost, home)
    said = "zephost: %s/.zephost_history: cannot write the history: Is a directory\r\n" % home
    ok = t.wait(PROMPT)
    t.keys(b"1\r")
    ok = ok and t.wait(said.encode() + b"1\r\n" + PROMPT)
    t.keys(b"2\r")
    ok = ok and t.wait(b"2\r\n" + PROMPT)
    t.keys(b"\x04")
    status = t.close()
    r.expect("terminal: a history that cannot be written", (status, t.shown()[-500:], ""),
             ok and status == 0 and t.shown().count("cannot write the history") == 1)


LIMIT = "more than 256 MiB (the most zephost reads of one input)"
FULL = "No space left on device"


def group_files(r):
    """Every input is read up to the limit; no output overwrites an input; every write is checked."""
    empty = r.file("empty.js", "")
    folder = os.path.join(r.tmp, "folder")
    os.makedirs(folder, exist_ok=True)
    # /dev/zero never ends: each kind of input stops at the limit, with its name.
    for args, text in [
        (["/dev/zero"], "/dev/zero: cannot read the script: " + LIMIT),
        (["--prelude", "/dev/zero", empty], "/dev/zero: cannot read the prelude: " + LIMIT),
        (["--model", "/dev/zero", empty], "/dev/zero: cannot read the model: " + LIMIT),
        (["--test", "/dev/zero"], "/dev/zero: cannot read the test file: " + LIMIT),
        (["--model", folder, empty], folder + ": cannot read the model: is a directory"),
    ]:
        got = r.run(args)
        r.expect("input %s" % args, got, got[0] == 2 and text in got[2])
    with open("/dev/zero", "rb") as zero:
        got = r.run(["-i"], stdin=zero)
        r.expect("REPL input past the limit", got,
                 got[0] == 2 and "zephost: standard input: an input of " + LIMIT in got[2])
    # An entry that reaches the limit with a line and its newline stops there, and the
    # lines after it are not read past the limit.
    feeder = subprocess.Popen(["python3", "-c", "import sys; o = sys.stdout.buffer; "
                               "o.write(b'(' + b' ' * ((256 << 20) - 1) + b'\\n1)\\n')"], stdout=subprocess.PIPE)
    got = r.run(["-i"], stdin=feeder.stdout)
    feeder.stdout.close()
    feeder.wait()
    r.expect("REPL entry that fills the limit", got,
             got[0] == 2 and "zephost: standard input: an input of " + LIMIT in got[2])
    # A pipe is read up to the limit too.
    feeder = subprocess.Popen(["head", "-c", str((256 << 20) + 1), "/dev/zero"], stdout=subprocess.PIPE)
    got = r.run(["-"], stdin=feeder.stdout)
    feeder.stdout.close()
    feeder.wait()
    r.expect("standard input past the limit", got, got[0] == 2 and "-: cannot read the script: " + LIMIT in got[2])
    # Running out of memory while reading is a line and a status, not an abort.
    if not r.sanitized():
        big = r.file("big.js", b" " * (200 << 20))
        got = r.run([big], memory=400 << 20)
        # On 1.8.5 the engine's own heap may run out before the read: still one line.
        lines = ["zephost: %s: cannot read the script: out of memory\n" % big]
        if r.real:
            lines.append("zephost: out of memory\n")
        r.expect("out of memory while reading", got, got[0] == 2 and got[2] in lines)
        os.remove(big)

    # An output naming an input, however it is reached, is refused before anything runs.
    script = r.file("victim.js", "post('ran'); new VelaAPI('garden').type;")
    prelude = r.file("victim_prelude.js", "var fromPrelude = 1;")
    model = r.file("victim.json", '{"roots": {}}')
    module = os.path.join(r.tmp, "victim.so")
    shutil.copy(os.path.join(os.path.dirname(r.zephost), "..", "lib", "velaapi.so"), module)
    link = os.path.join(r.tmp, "victim_link.js")
    hard = os.path.join(r.tmp, "victim_hard.js")
    for extra in (link, hard):
        if os.path.lexists(extra):
            os.remove(extra)
    os.symlink(script, link)
    os.link(script, hard)
    suite = os.path.join(r.tmp, "suite")
    os.makedirs(suite, exist_ok=True)
    in_suite = os.path.join(suite, "t.test.js")
    with open(in_suite, "w") as f:
        f.write("post('ran');")
    inputs = [script, prelude, model, module, in_suite]
    kept = {path: open(path, "rb").read() for path in inputs}
    for args, text in [
        (["--trace", script, script], "--trace %s is the script %s" % (script, script)),
        (["--trace", link, script], "--trace %s is the script %s" % (link, script)),
        (["--trace", hard, script], "--trace %s is the script %s" % (hard, script)),
        (["--trace", script, "--script", script, empty], "is the script %s" % script),
        (["--trace", prelude, "--prelude", prelude, script], "is the prelude %s" % prelude),
        (["--trace", model, "--model", model, script], "is the model %s" % model),
        (["--trace", module, "--module", module, script], "is the module %s" % module),
        (["--test", "--junit", script, script], "--junit %s is the test file %s" % (script, script)),
        (["--test", "--junit", in_suite, suite], "is the test file %s/t.test.js" % suite),
        (["--test", "--trace", in_suite, suite], "--trace %s is the test file %s" % (in_suite, in_suite)),
        (["--test", "--trace", model, "--model", model, suite], "is the model %s" % model),
    ]:
        got = r.run(args)
        r.expect("output over an input: %s" % args, got,
                 got[0] == 2 and text + ": an output never overwrites an input" in got[2] and got[1] == "")
    with open(script, "rb") as source:
        got = r.run(["--trace", script, "-"], stdin=source)
    r.expect("--trace over standard input's file", got, got[0] == 2 and "is the script -" in got[2])
    with open(script, "ab") as out:
        got = r.run([script], stdout=out)
    r.expect("standard output appended to the script", got,
             got[0] == 2 and "standard output is the script " + script in got[2])
    for path in inputs:
        r.expect("%s kept as it was" % path, (0, "", ""), open(path, "rb").read() == kept[path])

    # A write that fails is reported with its reason, status 2, under --test too.
    trace_out = os.path.join(r.tmp, "trace.txt")
    for args, text in [
        (["--trace", "/dev/full", script], "/dev/full: cannot write the trace: " + FULL),
        (["--test", "--trace", "/dev/full", script], "/dev/full: cannot write the trace: " + FULL),
        (["--test", "--junit", "/dev/full", script], "/dev/full: cannot write the JUnit report: " + FULL),
    ]:
        got = r.run(args)
        r.expect("failed write: %s" % args, got, got[0] == 2 and text in got[2])
    for args in [[script], ["--test", "--trace", trace_out, script], ["--help"], ["-i"]]:
        with open("/dev/full", "wb") as full:
            got = r.run(args, stdin=b"'shown'\n", stdout=full)
        r.expect("standard output full: %s" % args, got,
                 got[0] == 2 and "zephost: standard output: cannot write: " + FULL in got[2])


# Hostile file names: (bytes of the name, the name the JUnit report must give).
JUNIT_NAMES = [
    (b"bad\xff\xfe.js", "bad\ufffd\ufffd.js"),                 # bytes that start no character
    (b"cut\xe2\x82.js", "cut\ufffd\ufffd.js"),                 # a sequence cut short
    (b"over\xc0\xaf.js", "over\ufffd\ufffd.js"),               # an overlong form
    (b"sur\xed\xa0\x80.js", "sur\ufffd.js"),                   # a surrogate encoded in UTF-8
    (b"big\xf4\x90\x80\x80.js", "big\ufffd.js"),              # past U+10FFFF
    (b"ctl\x01\x1f.js", "ctl\\u0001\\u001F.js"),             # controls XML 1.0 forbids
    (b"fffe\xef\xbf\xbe.js", "fffe\\uFFFE.js"),               # a noncharacter it forbids
    (b"ok-caf\xc3\xa9-\xf0\x9f\x98\x80 <&>.js", "ok-caf\u00e9-\U0001F600 <&>.js"),   # kept as it is
]
JUNIT_MESSAGE = b"assert(false, 'a\\u0001b\\uFFFEc\\uFFFFd\\uD800e<&>\"\\tf\\rg\\u00e9h');"
JUNIT_SHOWN = 'assertion: %s/msg.js:1: a\\u0001b\\uFFFEc\\uFFFFd\ufffde<&>"\tf\rg\u00e9h'


def group_junit(r):
    """The JUnit report parses as XML whatever bytes file names and messages hold."""
    suite = os.path.join(r.tmp, "hostile", "test")   # every .js under a folder named test runs
    os.makedirs(suite, exist_ok=True)
    for raw, _ in JUNIT_NAMES:
        with open(os.path.join(suite.encode(), raw), "wb") as f:
            f.write(b"post('ran');")
    with open(os.path.join(suite, "msg.js"), "wb") as f:
        f.write(JUNIT_MESSAGE)
    report = os.path.join(r.tmp, "junit.xml")
    got = r.run(["--test", "--junit", report, suite])
    r.expect("hostile suite runs", got, got[0] == 1 and "%d passed, 1 failed" % len(JUNIT_NAMES) in got[1])
    try:
        root = ElementTree.parse(report).getroot()
    except (ElementTree.ParseError, OSError) as e:
        r.expect("the JUnit report is well-formed XML (%s)" % e, got, False)
        return
    cases = {c.get("name"): c for c in root.iter("testcase")}
    for raw, shown in JUNIT_NAMES:
        name = suite + "/" + shown
        r.expect("JUnit name of %r: %r in %r" % (raw, name, sorted(cases)), got, name in cases)
    failure = cases.get(suite + "/msg.js")
    # A failed assertion is a <failure>; an error of the engine's own an <error>.
    element = None if failure is None else failure.find("error" if r.real else "failure")
    message = element.get("message") if element is not None else None
    # With C strings UTF-8, 1.8.5 cannot encode a message holding a lone
    # surrogate and reports only that (jsapi.h lists the difference).
    if r.real:
        r.expect("JUnit message %r" % message, got,
                 message == "error: (unknown):0: bad surrogate character 0xd800")
    else:
        r.expect("JUnit message %r" % message, got, message == JUNIT_SHOWN % suite)


# Text and --encoding: (what, ARGS (FILE: the case's file, MODEL: its model), the
# file's bytes, then per encoding (None: the default, utf8's) the status and the
# bytes that standard output is or standard error holds).
BAD = ": not UTF-8 text: the byte 0xE9 is no part of a character"
CAFE_MODEL = b'{"roots": {"k": {"type": "K", "properties": {"name": {"type": "string", "value": "K\xc3\xbcche"}}}}}'
ENCODING_CASES = [
    ("a UTF-8 file", ["FILE"], b"post('caf\xc3\xa9'.length)",
     {None: (0, b"4", b""), "utf8": (0, b"4", b""), "latin1": (0, b"5", b"")}),
    ("a Latin-1 file", ["FILE"], b"var a = 1;\npost('caf\xe9'.length)",
     {None: (1, b"", b"FILE:2:10" + BAD.encode()), "latin1": (0, b"4", b"")}),
    ("a Latin-1 prelude", ["--prelude", "FILE", "-e", "post(1)"], b"var p = '\xe9';",
     {None: (1, b"", b"FILE:1:10" + BAD.encode()), "latin1": (0, b"1", b"")}),
    ("Latin-1 -e code", ["-e", b"post('\xe9'.length)"], b"",
     {None: (1, b"", b"-e:1:7" + BAD.encode()), "latin1": (0, b"1", b"")}),
    ("Latin-1 standard input", ["-"], b"\n\n  post('\xe9')",
     {None: (1, b"", b"-:3:9" + BAD.encode()), "latin1": (0, b"\xe9", b"")}),
    ("a Latin-1 model", ["--model", "FILE", "-e", "post(new VelaAPI('k').get('name')[0])"], CAFE_MODEL.replace(b"\xc3\xbc", b"\xfc"),
     {None: (2, b"", b"zephost: FILE: line 1, column 84" + BAD.replace("E9", "FC").encode()),
      "latin1": (0, b"K\xfcche", b"")}),
    ("a UTF-8 model", ["--model", "FILE", "-e", "post(new VelaAPI('k').get('name')[0].length)"], CAFE_MODEL,
     {None: (0, b"5", b""), "latin1": (0, b"6", b"")}),
    # post and console lines write the script's characters in the run's encoding.
    ("post of non-ASCII text", ["FILE"], b"post('caf\xc3\xa9 \xe2\x82\xac', '\\u00fc')",
     {None: (0, b"caf\xc3\xa9 \xe2\x82\xac \xc3\xbc", b""), "latin1": (0, b"caf\xc3\xa9 \xe2\x82\xac \xfc", b"")}),
    # The syntax check places its const rewrite by characters, not bytes.
    ("a const after text beyond ASCII", ["FILE"],
     b"var s = '\xc3\xa9\xf0\x9f\x98\x80';\nfunction f() { if (true) { const c = 1; } return c; }\npost(f());",
     {None: (0, b"1", b""), "latin1": (0, b"1", b"")}),
    ("a device's console line", ["--model", "FILE", "-e", "new VelaAPI('k').get('n\\u00e4me')"], CAFE_MODEL,
     {None: (0, b"", b"device: obj_get: \"k\" has no property or child \"n\xc3\xa4me\""),
      "latin1": (0, b"", b"device: obj_get: \"k\" has no property or child \"n\xe4me\"")}),
    ("an error message", ["FILE"], b"throw new Error('\\u00e9')",
     {None: (1, b"", b"FILE:1: Error: \xc3\xa9"), "latin1": (1, b"", b"FILE:1: Error: \xe9")}),
]


def group_encoding(r):
    for what, args, data, outcomes in ENCODING_CASES:
        path = r.file("enc.js" if "model" not in what else "enc.json", data)
        for encoding, (status, out, err) in outcomes.items():
            argv = [path.encode() if a == "FILE" else a.encode() if isinstance(a, str) else a for a in args]
            argv = ([b"--encoding", encoding.encode()] if encoding else []) + argv
            p = subprocess.run([r.zephost.encode()] + argv, input=data if "-" in args else b"",
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, cwd=r.tmp)
            err = err.replace(b"FILE", path.encode())
            got = (p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1"))
            r.expect("%s, --encoding %s: status %d, stdout %r, stderr holding %r" % (what, encoding, status, out, err),
                     got, p.returncode == status and (p.stdout == out if status == 0 else True) and err in p.stderr)
    # The trace and the JUnit report: UTF-8, or Latin-1 bytes (a report that says so).
    script = r.file("enc_trace.js", "new VelaAPI('k').get('name'); assert(false, '\\u00e9');")
    for encoding, name in (("utf8", b"K\xc3\xbcche"), ("latin1", b"K\xfcche")):
        model = r.file("enc.json", CAFE_MODEL.replace(b"K\xc3\xbcche", name))
        trace, report = os.path.join(r.tmp, "enc.trace"), os.path.join(r.tmp, "enc.xml")
        got = r.run(["--encoding", encoding, "--model", model, "--trace", trace, "--test", "--junit", report, script])
        with open(trace, "rb") as f:
            r.expect("--encoding %s: the trace holds %r" % (encoding, name), got, got[0] == 1 and name in f.read())
        with open(report, "rb") as f:
            xml = f.read()
        declared = b'encoding="UTF-8"' if encoding == "utf8" else b'encoding="ISO-8859-1"'
        try:
            message = ElementTree.fromstring(xml).find(".//failure").get("message")
        except ElementTree.ParseError:
            message = None
        r.expect("--encoding %s: the JUnit report %r" % (encoding, xml), got, declared in xml and
                 message is not None and message.endswith(": \u00e9"))


LONGEST = "the longest limit is 86400 seconds (a day)"
# --timeout words refused: (SECONDS, what zephost says of them).
BAD_TIMEOUTS = [
    ("nan", '"nan" is not a number of seconds'),
    ("abc", '"abc" is not a number of seconds'),
    ("1e-06x", '"1e-06x" is not a number of seconds'),
    ("", '"" is not a number of seconds'),
    ("inf", '"inf" is no limit; ' + LONGEST),
    ("1e19", '"1e19" is too long; ' + LONGEST),
    ("86400.5", '"86400.5" is too long; ' + LONGEST),
    ("0", '"0" is no time; give a number of seconds above 0'),
    ("-inf", '"-inf" is no time; give a number of seconds above 0'),
]


def group_timeout(r):
    """--timeout takes seconds above 0 up to a day; a timeout line names a place of the script or says none ran."""
    for seconds, words in BAD_TIMEOUTS:
        got = r.run(["--timeout", seconds, "-e", "post('ran')"])
        r.expect("--timeout %r refused" % seconds, got,
                 got[:2] == (2, "") and "zephost: --timeout: " + words in got[2].splitlines())
    got = r.run(["--timeout", "86400", "-e", "post('ran')"])
    r.expect("--timeout of a day", got, got == (0, "ran", ""))
    # A limit that passes while the host checks the script's syntax (a long script
    # takes a while) stops no line of the script: the line says so, and nothing else.
    path = r.file("long.js", "while (true) {}\n" + "var a = [1, {b: 'c'}].map(function (x) { return x; });\n" * 30000)
    if r.real:
        # Nothing is checked before 1.8.5 runs a script: its first line is what the limit stops.
        got = r.run(["--timeout", "1e-06", path])
        r.expect("timeout at the first line", got, got[:2] == (1, "") and got[2] in (
            "zephost: timeout after 1e-06s at %s:1\n" % path,
            "zephost: timeout after 1e-06s, while no script line was running\n"))
        return
    got = r.run(["--timeout", "1e-06", path])
    r.expect("timeout in the syntax check", got,
             got[:2] == (1, "") and got[2] == "zephost: timeout after 1e-06s, while no script line was running\n")
    got = r.run(["--test", "--timeout", "1e-06", path])
    r.expect("timeout in the syntax check under --test", got,
             got[0] == 1 and "FAIL %s: timeout after 1e-06s, while no script line was running\n" % path in got[1])
    # A limit that passes inside one long call of the script's last line (the engine's
    # JSON parse serves no interrupt) cannot stop it: the run ends, and the line says so.
    got = r.run(["--modern", "--timeout", "0.05", "-e",
                 "var s = '1,'; for (var i = 0; i < 23; i++) s += s; JSON.parse('[' + s + '1]').length"])
    r.expect("timeout as the run ends", got,
             got[:2] == (1, "") and got[2] == "zephost: timeout after 0.05s: the run ended before it could be stopped\n")


HINT = "\nRun with --help for more information.\n"
# Usage errors: (arguments, the line zephost gives, before the hint to run --help).
USAGE_ERRORS = [
    (["--model"], "zephost: --model needs a value: --model FILE"),
    (["-e"], "zephost: -e needs a value: -e CODE"),
    (["--module"], "zephost: --module needs a value: --module FILE"),
    (["--timeout"], "zephost: --timeout needs a value: --timeout SECONDS"),
    (["--strict=yes", "-e", "1"], "zephost: --strict takes no value"),
    (["--check-leaks=no", "-e", "1"], "zephost: --check-leaks takes no value"),
    (["--trace", "t.txt", "--trace-format", "xml", "-e", "1"],
     'zephost: --trace-format: "xml" is no trace format; give json or text'),
    (["--trace-format", "text", "-e", "1"], "zephost: --trace-format needs --trace FILE"),
    (["--frobnicate", "a.js"], "zephost: unknown option --frobnicate"),
    (["--junit", "j.xml", "-e", "1"], "zephost: --junit needs --test"),
    (["--test"], "zephost: --test needs a PATH (a script or a folder)"),
]


def group_usage(r):
    """Bad usage is one line in words and the hint, status 2; the help's metavariables are plain words."""
    for args, line in USAGE_ERRORS:
        got = r.run(args)
        r.expect("usage %r" % args, got, got == (2, "", line + HINT))
    got = r.run(["--help"])
    # Each option's line: its name and metavariable, then from column 30 what it does.
    options = [l[:30].split() for l in got[1].split("\n\n")[2].splitlines() if l.startswith("  -")]
    plain = [o for o in options if len(o) == 1 or len(o) == 2 and o[1].isupper() and o[1].isalpha()]
    r.expect("--help lists options with plain metavariables", got,
             got[0] == 0 and len(options) > 10 and plain == options)




def help_entries(text):
    """The options ("--model FILE", "-h", "--help") and host tools ("host.gc()") that --help lists."""
    entries = set()
    options = text.split("Options:\n", 1)[-1].split("\n\n", 1)[0]
    for line in options.splitlines():
        if line.startswith("  -"):
            words = line[:30].split()   # the name and metavariable; what it does starts at column 30
            entries.update(" ".join([name] + words[1:2]) for name in words[0].split(","))
    for line in text.splitlines():
        if line.startswith("  host."):
            entries.add(line.split(")")[0].strip() + ")")
    return entries


def doc_entries(path):
    """The options and host tools that the first column of docs/zephost.md's tables names."""
    import re
    entries = set()
    with open(path) as f:
        for line in f:
            if line.startswith("| `"):
                entries.update(re.findall(r"`([^`]+)`", line.split("|")[1]))
    return entries


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def doc_listings(path):
    """{file: text} of the listings in a doc, each a fenced block after a line "`FILE`:"."""
    listings, lines = {}, open(path).read().split("\n")
    for i, line in enumerate(lines):
        if line.startswith("`") and line.endswith("`:") and i + 2 < len(lines) and lines[i + 2].startswith("```"):
            end = lines.index("```", i + 3)
            listings[line[1:-2]] = "\n".join(lines[i + 3:end]) + "\n"
    return listings


def group_doc(r):
    """docs/zephost.md has a row for every option and host tool --help lists, and no other;
    docs/extensions.md shows the example's files as they are."""
    listings = doc_listings(os.path.join(ROOT, "docs", "extensions.md"))
    for name in ("CMakeLists.txt", "hello.cpp", "hello.js"):
        path = "examples/extension/" + name
        with open(os.path.join(ROOT, path)) as f:
            r.expect("docs/extensions.md shows %s as it is" % path, (0, "", ""), listings.get(path) == f.read())
    got = r.run(["--help"])
    listed, documented = help_entries(got[1]), doc_entries(os.path.join(ROOT, "docs", "zephost.md"))
    r.expect("--help and docs/zephost.md list the same options (only in --help: %s; only in the doc: %s)"
             % (sorted(listed - documented), sorted(documented - listed)), got,
             got[0] == 0 and len(listed) > 20 and listed == documented)
def group_check(r):
    """--check judges files as a run would before running them, runs nothing, and gives the run's status."""
    fine = r.file("check_fine.js", "post('ran');")
    arrow = r.file("check_arrow.js", "post('ran'); var f = x => x;")
    broken = r.file("check_broken.js", "post('ran'); var = ;")
    foreach = r.file("check_foreach.js", "post('ran'); for each (var v in [1]) ;")
    for args, status, wanted in (
            ([fine], 0, []),
            ([fine, arrow], 1, [] if r.real else [arrow + ":1:22: " + MSG + "arrow functions"]),
            (["--modern", arrow], 0, []),
            ([broken], 1, [broken + ":1:"]),
            ([foreach], 0 if r.real else 3, [] if r.real else [foreach + ":1:14" + ELSEWHERE_LINE + "for each"]),
            ([foreach, broken], 1, [broken + ":1:"]),
            ([fine, r.tmp + "/nowhere.js"], 2, ["zephost: " + r.tmp + "/nowhere.js: cannot read the script"])):
        if r.real and args == ["--modern", arrow]:
            status = 1   # 1.8.5 itself has no arrow functions
        got = r.run(["--check"] + args)
        r.expect("--check %r" % args, got, got[0] == status and got[1] == "" and
                 all(any(line.startswith(w) for line in got[2].splitlines()) for w in wanted) and
                 (status != 0 or got[2] == ""))
    got = r.run(["--check", "-"], stdin=b"var f = x => x;")
    r.expect("--check - reads standard input", got, got[0] == 1 and got[1] == "")
    for args, words in ((["--check"], "--check needs a FILE"),
                        (["--check", "--test", fine], "--check takes FILE... alone")):
        got = r.run(args)
        r.expect("usage %r" % args, got, got[0] == 2 and words in got[2])


def group_trace(r):
    """--trace - writes each record as a line of its own among the script's output, as it happens."""
    script = r.file("trace_out.js", "post('before'); var g = new VelaAPI('garden');\n"
                                    "post('heard'); host.set('garden', 'temperature', 25); post('after\\n');")
    got = r.run(["--trace", "-", script])
    lines = got[1].splitlines()
    r.expect("--trace - in order", got, got[0] == 0 and lines[0] == "before" and
             lines[1].startswith('{"request":"path_set_path"') and
             lines.index("heard") < lines.index('{"cause":"host.set","args":["garden","temperature",25],'
                                                '"at":"%s:2"}' % script) < lines.index('{"end":"host.set"}') <
             lines.index("after") and lines[-1].startswith('{"result":0'))
    got = r.run(["--trace", "-", "--trace-format", "text", script])
    lines = got[1].splitlines()
    r.expect("--trace - as text", got, got[0] == 0 and lines[0] == "before" and
             'host.set("garden", "temperature", 25)   (%s:2)' % script in lines and "host.set = ok" in lines)
    got = r.run(["--test", "--trace", "-", script])
    lines = got[1].splitlines()
    r.expect("--trace - under --test", got, got[0] == 0 and lines[-2:] == ["ok " + script, "1 passed, 0 failed"]
             and lines[-3].startswith('{"result":0'))
    # Standard output that fails takes the trace with it: one line, status 2.
    with open("/dev/full", "wb") as full:
        got = r.run(["--trace", "-", script], stdout=full)
    r.expect("--trace - to a full device", got, got[0] == 2 and "standard output: cannot write" in got[2])


def lcov_files(path):
    """{file: {line: count}} of an lcov file, the counts of a file's records added up."""
    files, current = {}, None
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith("SF:"):
                current = files.setdefault(line[3:], {})
            elif line.startswith("DA:"):
                number, count = line[3:].split(",")[:2]
                current[int(number)] = current.get(int(number), 0) + int(count)
    return files


def group_coverage(r):
    """--coverage DIR: lcov of the run's own files (full paths, counts added up), which genhtml draws."""
    prelude = r.file("cov_prelude.js", "var fromPrelude = 1;\nfunction unused() {\n  return 2;\n}\n")
    script = r.file("cov_script.js", "function f(x) {\n  if (x > 1)\n    return 'big';\n  return 'small';\n}\n"
                                     "post(f(0));\n")
    out = os.path.join(r.tmp, "cov")
    got = r.run(["--coverage", out, "--prelude", prelude, script])
    if r.real:
        r.expect("--coverage not offered on 1.8.5", got, got[:2] == (2, "") and "--coverage is not offered" in got[2]
                 and not os.path.exists(out))
        return
    r.expect("--coverage runs the script", got, got[:2] == (0, "small"))
    files = lcov_files(os.path.join(out, "lcov.info"))
    r.expect("the script's lines: %r" % files, got, files.get(script) == {2: 1, 3: 0, 4: 1, 6: 1} and
             files.get(prelude) == {1: 1, 3: 0} and len(files) == 2)
    # Under --test: every test file and the prelude each World ran, never the assert library.
    folder = os.path.join(r.tmp, "cov_tests")
    os.makedirs(folder, exist_ok=True)
    tests = [r.file("cov_tests/%s.test.js" % n, "assert.equal(fromPrelude, 1);\n") for n in ("a", "b")]
    got = r.run(["--test", "--coverage", out, "--prelude", prelude, folder])
    files = lcov_files(os.path.join(out, "lcov.info"))
    r.expect("--test coverage: %r" % files, got, got[0] == 0 and sorted(files) == sorted([prelude] + tests) and
             files[prelude] == {1: 2, 3: 0} and all(files[t] == {1: 1} for t in tests))
    genhtml = shutil.which("genhtml")
    html = os.path.join(out, "html")
    p = subprocess.run([genhtml or "genhtml", "-q", "-o", html, os.path.join(out, "lcov.info")],
                       capture_output=True, text=True) if genhtml else None
    r.expect("genhtml draws it (tools/setup installs lcov)", (p.returncode if p else -1, "", p.stderr if p else
             "no genhtml"), p is not None and p.returncode == 0 and os.path.exists(os.path.join(html, "index.html")))
    # Code given as -e has no file to draw: nothing of it is written.
    got = r.run(["--coverage", out, "-e", "post(1)"])
    r.expect("-e has no coverage", got, got[:2] == (0, "1") and lcov_files(os.path.join(out, "lcov.info")) == {})
    got = r.run(["--coverage", script, "-e", "post(1)"])
    r.expect("--coverage on a file", got, got[:2] == (2, "") and "cannot make the coverage folder" in got[2])


class Watching:
    """zephost --watch in the background, its output read as it comes; every wait is bounded."""
    WAIT = 60   # seconds: a bound for a slow machine, never a measure of speed

    def __init__(self, r, args):
        self.p = subprocess.Popen([r.zephost] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=r.tmp)
        self.out, self.err = [], []
        self.lock = threading.Condition()
        for stream, lines in ((self.p.stdout, self.out), (self.p.stderr, self.err)):
            threading.Thread(target=self.read, args=(stream, lines), daemon=True).start()

    def read(self, stream, lines):
        for line in stream:
            with self.lock:
                lines.append(line.decode(errors="replace").rstrip("\n"))
                self.lock.notify_all()

    def until_watching(self, runs):
        """True once the runs-th "watching" line has come."""
        with self.lock:
            return self.lock.wait_for(lambda: sum("watching for changes" in l for l in self.err) >= runs,
                                      timeout=self.WAIT)

    def stop(self):
        """Ctrl-C; the status it ended with."""
        self.p.send_signal(signal.SIGINT)
        try:
            return self.p.wait(timeout=self.WAIT)
        except subprocess.TimeoutExpired:
            self.p.kill()
            return None

    def got(self):
        with self.lock:
            return (self.p.returncode or 0, "\n".join(self.out), "\n".join(self.err))


def watched(r, args, steps):
    """Runs zephost ARGS (with --watch); after each run it makes the next step's writes,
    [(name, text), ...], then ends zephost with Ctrl-C.  (every run came, its status, what it did)."""
    w = Watching(r, args)
    ok = w.until_watching(1)
    for i, writes in enumerate(steps):
        for name, text in writes:
            r.file(name, text)
        ok = ok and w.until_watching(i + 2)
    status = w.stop()
    return ok, status, w.got()


def group_watch(r):
    """--watch runs again on a change: the script, or under --test the test files it concerns."""
    script = r.file("watched.js", "post('first\\n');")
    ok, status, got = watched(r, ["--watch", script], [
        [("watched.js", "post('second\\n');")],
        [("unrelated.txt", "not a file of the run"), ("watched.js", "nosuch();")]])
    r.expect("--watch reruns the script", got, ok and status == -signal.SIGINT and got[1] == "first\nsecond" and
             got[2].splitlines()[:3] == ["zephost: status 0; watching for changes (Ctrl-C ends it)",
                                         "zephost: %s changed: running again" % script,
                                         "zephost: status 0; watching for changes (Ctrl-C ends it)"] and
             "zephost: status 1; watching for changes" in got[2] and "unrelated" not in got[2])
    # Under --test: the changed test file alone; a file that is no test under the folder: all of them.
    folder = os.path.join(r.tmp, "watched_tests")
    os.makedirs(os.path.join(folder, "sub"), exist_ok=True)
    r.file("watched_tests/a.test.js", "post('a ran\\n');")
    r.file("watched_tests/sub/b.test.js", "post('b ran\\n');")
    r.file("watched_tests/data.json", "{}")
    ok, status, got = watched(r, ["--watch", "--test", "--trace", os.path.join(folder, "trace.txt"), folder], [
        [("watched_tests/sub/b.test.js", "post('b again\\n');")],
        [("watched_tests/.b.test.js.swp", "an editor's swap file"), ("watched_tests/data.json", "{\"changed\": 1}")]])
    want = ["a ran", "ok %s/a.test.js" % folder, "b ran", "ok %s/sub/b.test.js" % folder, "2 passed, 0 failed",
            "b again", "ok %s/sub/b.test.js" % folder, "1 passed, 0 failed",
            "a ran", "ok %s/a.test.js" % folder, "b again", "ok %s/sub/b.test.js" % folder, "2 passed, 0 failed"]
    r.expect("--watch --test reruns what changed", got, ok and status == -signal.SIGINT and
             got[1].splitlines() == want and
             "zephost: %s/sub/b.test.js changed: running it again" % folder in got[2].splitlines() and
             "zephost: %s/data.json changed: running every test file again" % folder in got[2].splitlines() and
             len(got[2].splitlines()) == 5)
    for args, words in ((["--watch", "-i"], "--watch does not go with -i"),
                        (["--watch", "-"], "--watch cannot read standard input again"),
                        (["--watch", "-e", "post(1)"], "--watch needs a script file"),
                        (["--watch", "--check", script], "--check takes FILE... alone")):
        got = r.run(args)
        r.expect("usage %r" % args, got, got[0] == 2 and words in got[2])


def group_runner(r):
    """zephost --test as a user sees it: a failure said once, load() of helper files, each
    file's trace in file order, case names of any bytes in JUnit."""
    # A failure's message and stack are printed once: on its FAIL line, none on standard error.
    for name, source, said in [
        ("once.test.js", 'test("t", function () {\n    assert.strictEqual(1, 2, "said once");\n});\n', "said once"),
        ("top.test.js", 'post("ran\\n");\nthrow new Error("top said once");\n', "top said once"),
    ]:
        path = r.file(name, source)
        got = r.run(["--test", path])
        r.expect("%s said once" % name, got, got[0] == 1 and got[1].count(said) == 1 and said not in got[2]
                 and ("FAIL %s" % path) in got[1])

    # load() takes its path from the folder of the file that calls it, and its errors are the case's.
    os.makedirs(os.path.join(r.tmp, "lib"), exist_ok=True)
    r.file("lib/a.js", 'load("b.js");\nvar fromA = fromB + 1;\n')
    r.file("lib/b.js", "var fromB = 1;\n")
    r.file("lib/bad.js", 'throw new Error("the helper broke");\n')
    loads = r.file("loads.test.js", """
test("a helper loads another beside itself", function () { load("lib/a.js"); assert.strictEqual(fromA, 2); });
test("a missing helper throws", function () {
    assert.throws(function () { load("lib/nowhere.js"); }, /lib\\/nowhere\.js: cannot read the file/);
});
test("a helper that throws fails the case", function () { load("lib/bad.js"); });
""")
    got = r.run(["--test", loads])
    r.expect("load()", got, got[0] == 1 and "2 passed, 1 failed" in got[1] and
             "FAIL %s > a helper that throws fails the case: error: %s/lib/bad.js:1: Error: the helper broke"
             % (loads, r.tmp) in got[1])

    # --jobs runs files at once; the trace still holds each file's records in file order.
    os.makedirs(os.path.join(r.tmp, "traced"), exist_ok=True)
    slow = r.file("traced/a.test.js", 'var g = new VelaAPI("garden");\n'
                  'for (var t = Date.now(); Date.now() - t < 300;) {}\ng.get("name");\n')
    r.file("traced/b.test.js", 'new VelaAPI("garden").get("temperature");\n')
    trace = os.path.join(r.tmp, "traced.txt")
    got = r.run(["--test", "--jobs", "2", "--trace", trace, os.path.dirname(slow)])
    text = open(trace).read() if os.path.exists(trace) else ""
    r.expect("the trace in file order (%r)" % text[:300], got, got[0] == 0 and "a.test.js:3" in text and
             text.rfind("a.test.js") < text.find("b.test.js:1"))

    # Case names of any bytes keep the JUnit report well-formed.
    os.makedirs(os.path.join(r.tmp, "named"), exist_ok=True)
    named = r.file("named/names.test.js", b'test("x\\u0001<&>\\"]]>", function () { assert.fail("y\\u0002"); });\n')
    report = os.path.join(r.tmp, "named.xml")
    got = r.run(["--test", "--junit", report, named])
    try:
        case = ElementTree.parse(report).getroot().find(".//testcase")
    except (ElementTree.ParseError, OSError) as e:
        r.expect("the JUnit report of a hostile case name is well-formed XML (%s)" % e, got, False)
        return
    failure = case.find("failure") if case is not None else None
    r.expect("a hostile case name in JUnit", got, case is not None and case.get("name") == 'x\\u0001<&>"]]>'
             and case.get("classname") == named and failure is not None and "y\\u0002" in failure.text)


GROUPS = {"syntax": group_syntax, "globals": group_globals, "entry": group_entry, "repl": group_repl,
          "terminal": group_terminal,
          "files": group_files, "junit": group_junit, "encoding": group_encoding,
          "timeout": group_timeout, "usage": group_usage, "doc": group_doc,
          "check": group_check, "trace": group_trace,
          "coverage": group_coverage, "watch": group_watch, "runner": group_runner}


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
