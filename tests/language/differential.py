#!/usr/bin/env python3
"""differential.py -- zephost's language held against the application's
engine: every source of the corpus is compiled by a default-version
SpiderMonkey 1.8.5 embedding (language_reference) and judged by zephost's
syntax check and compiler (language_judge); the run cases are run by both
(language_reference run, zephost) and their output compared.  Any
disagreement that no limit below explains fails the test; so does a README
table of removed built-ins that either engine contradicts.

    python3 differential.py --reference R --judge J --zephost Z \
        [--release-tests DIR] [--readme README.md] [--verbose]
    python3 differential.py --reference R --zephost Z --release-tests DIR --run-release

--run-release measures rather than tests: it runs every release test file
(after the shell.js of its folders) in both engines and lists the files
whose verdicts differ (a FAILED line in either, or one of them ending in an
error), with those lines, to group the old engine's own departures by what
a script meets (README, "The application's language").  About five minutes.

The run cases include the old engine's own answers that the default mode
gives (host/src/language_builtins.cpp), the Date ones under other time zones
too (RUN_ZONES).  The corpus: the cases below (one or more per rule of the check), the
project's own language cases (tests/scripts/cli_cases.py), and the ES5-era
folders of the release's own test suite (js/src/tests), compile-only.
Agreement: both compile it; or 1.8.5 refuses it and zephost refuses it;
or 1.8.5 compiles it and zephost names it as the old engine's own syntax
that it cannot run ("elsewhere", status 3).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
import cli_cases  # noqa: E402  (the project's own language cases)

# Compile cases: (name, source).  Each rule of the check has cases on both
# sides of it; what each engine does with them is measured, not written down.
COMPILE = [
    # template literals: 1.8.5 has none, with or without substitutions
    ("template_plain", "var s = `t`;"),
    ("template_subst", "var s = `a${1}`;"),
    # one name in one object literal
    ("get_set", "var o = {get a() { return 1; }, set a(v) {}};"),
    ("get_get", "var o = {get a() { return 1; }, get a() { return 2; }};"),
    ("set_set", "var o = {set a(v) {}, set a(w) {}};"),
    ("value_get", "var o = {a: 1, get a() { return 2; }};"),
    ("get_value", "var o = {get a() { return 1; }, a: 2};"),
    ("value_value", "var o = {a: 1, a: 2};"),
    ("value_value_strict", "'use strict'; var o = {a: 1, a: 2};"),
    ("value_value_strict_fn", "function f() { 'use strict'; return {a: 1, a: 2}; }"),
    ("get_other_set", "var o = {get a() { return 1; }, b: 0, set a(v) {}};"),
    ("number_keys", "var o = {1: 1, get '1'() { return 2; }};"),
    ("number_keys_forms", "var o = {1.0: 1, get 1() { return 2; }};"),
    ("keyword_keys", "var o = {get if() { return 1; }, get if() { return 2; }};"),
    ("nested_literals", "var o = {a: {get b() {}}, b: {get b() {}}};"),
    # the old engine's own syntax, which SpiderMonkey 102 cannot parse
    ("for_each", "for each (var x in [1, 2]) {}"),
    ("for_each_in_fn", "function f(o) { var s = 0; for each (var v in o) s += v; return s; }"),
    ("e4x_literal", "var x = <a><b>1</b></a>;"),
    ("e4x_attribute", "var x = <a b='1'/>; var y = x.@b;"),
    ("e4x_descendants", "var x = <a><b/></a>; var y = x..b;"),
    ("e4x_namespace", "var y = x::z;"),
    ("expression_closure", "var f = function (x) x * 2;"),
    ("expression_closure_named", "function g(x) x + 1"),
    ("array_comprehension", "var a = [x * 2 for each (x in [1, 2])];"),
    ("array_comprehension_in", "var a = [k for (k in {a: 1})];"),
    ("generator_expression", "var g = (x for (x in {a: 1}));"),
    ("generator_expression_arg", "var n = [].concat(x for (x in {a: 1}));"),
    ("conditional_catch", "try { throw 1; } catch (e if e === 1) {} catch (e) {}"),
    ("const_no_init", "const k;"),
    ("const_no_init_list", "const a = 1, b;"),
    ("const_if_body", "if (true) const c = 1;"),
    ("const_else_body", "if (false) ; else const c = 1;"),
    ("function_var_block", "{ function f() {} var f; }"),
    ("var_function_block", "{ var f; function f() {} }"),
    ("function_var_switch", "switch (1) { case 1: function g() {} var g; }"),
    ("function_var_fn_block", "function h() { if (1) { function f() {} var f = 2; } }"),
    ("labelled_function", "l: function f() {}"),
    ("labelled_function_in_fn", "function g() { m: function f() { return 1; } return f(); }"),
    ("word_class", "var class = 1;"),
    ("word_import", "var import = 1;"),
    ("word_extends", "var extends = 2;"),
    ("word_enum", "var enum = 3;"),
    ("word_export_use", "var o = {}; o.export = 1; var export = o.export;"),
    ("word_super_fn", "function super() {}"),
    ("escaped_keyword_name", "var n\\u0065w = 1;"),
    ("escaped_keyword_use", "n\\u0065w Object();"),
    ("escaped_plain_name", "var \\u0061b = 1; ab;"),
    ("let_name", "var let = 1;"),
    ("let_newline_bracket", "var let = [1];\nlet\n[0] = 2;"),
    ("let_bracket", "var let = [1]; let[0] = 2;"),
    ("let_declaration", "let x = 1;"),
    ("yield_name", "var yield = 1;"),
    ("sharp_variable", "var a = #1=[#1#];"),
    # later syntax, which 1.8.5 refuses
    ("arrow", "var f = x => x;"),
    ("class_statement", "class A {}"),
    ("spread_call", "Math.max(...[1, 2]);"),
    ("for_of", "for (var x of [1]) {}"),
    ("default_param", "function f(a = 1) {}"),
    ("shorthand", "var a = 1, o = {a};"),
    ("trailing_comma_call", "Math.max(1, 2,);"),
    ("trailing_comma_array", "var a = [1, 2,];"),
    ("trailing_comma_object", "var o = {a: 1,};"),
    ("exponent", "var a = 2 ** 3;"),
    ("regexp_flag_s", "var r = /a/s;"),
    ("regexp_flag_y", "var r = /a/y;"),
    ("octal_escape", "var s = '\\101';"),
    ("octal_strict", "'use strict'; var a = 017;"),
    ("destructuring", "var [a, b] = [1, 2]; var {c: d} = {c: 3};"),
    ("getter_in_literal", "var o = {get x() { return 1; }};"),
    ("keyword_property", "var o = {if: 1, class: 2}; o.if + o.class;"),
    ("strict_with", "'use strict'; with ({}) {}"),
    ("strict_dup_param", "'use strict'; function f(a, a) {}"),
    ("dup_param", "function f(a, a) {}"),
    ("reg_newline", "var a = 1\n/2/g;"),
    ("html_comment", "var a = 1; <!-- a comment\n--> another\n"),
    ("unicode_identifier", "var \\u00e9t\\u00e9 = 1;"),
    ("latin1_identifier", "var \xe9t\xe9 = 1;"),
    ("newer_identifier", "var \\u2C6F = 1;"),
    ("getter_keyword_name", "var o = {get: 1, set: 2}; o.get + o.set;"),
    ("labelled_block", "l: { break l; }"),
    ("function_in_block", "if (true) { function g() { return 1; } }"),
    ("deep_parens", "var e = " + "(" * 2000 + "1" + ")" * 2000 + ";"),
    ("long_sum", "var x = 1; var e = x" + " + x" * 200000 + ";"),
    ("long_sum_arrow", "var f = y => y; var e = 1" + " + 1" * 200000 + ";"),
    ("long_table", "var t = [" + ",".join(str(i) for i in range(200000)) + "];"),
    ("deep_arrays", "var e = " + "[" * 5000 + "]" * 5000 + ";"),
    ("deep_arrays_arrow", "var f = y => y; var e = " + "[" * 3000 + "]" * 3000 + ";"),
]

# Run cases: sources whose output (post) both engines must agree on.
RUN = [
    ("run_get_set", "var o = {get a() { return 1; }, set a(v) { this.b = v; }}; o.a = 5; post(o.a, o.b);"),
    ("run_labelled_function", "l: function f() { return 1; } post(typeof f, f());"),
    ("run_function_in_block", "if (true) { function g() { return 2; } } post(g());"),
    ("run_escaped_name", "var \\u0061b = 3; post(ab);"),
    ("run_eval", "post(eval('1 + 2'), (0, eval)('var q = 4; q'), Function('a', 'return a * 2')(5));"),
    ("run_eval_scope", "function f() { var loc = 7; return eval('loc + 1'); } post(f());"),
    ("run_eval_refused",
     "var out = []; ['let z = 3', 'var f = x => x', '`t`', '({get a() {}, get a() {}})'].forEach("
     "function (s) { try { eval(s); out.push('ran'); } catch (e) { out.push('threw'); } }); post(out.join());"),
    ("run_string_code_error",
     "var out = []; ['let z = 3', 'Function(\\'return x => x\\')'].forEach("
     "function (s) { try { eval(s); out.push('ran'); } catch (e) { out.push(e.name); } }); post(out.join());"),
    ("run_function_refused",
     "try { Function('return x => x'); post('ran'); } catch (e) { post('threw'); }"),
    ("run_let_name", "var let = 2; post(let * 3);"),
    ("run_regexp_sticky", "var r = /a/y; r.lastIndex = 1; post(r.test('ba'), r.test('ba'));"),
    ("run_const_global", "const c = 1; post(c);"),
    ("run_const_assign", "const c = 1; c = 2; post(c);"),
    ("run_const_function_scope", "function f() { if (true) { const c = 1; } return c; } post(f());"),
    ("run_const_before", "post(typeof c); const c = 1; post(c);"),
    ("run_const_list", "function f() { { const a = 1, b = 2; } return a + b; } post(f());"),
    ("run_const_eval_nearby", "const c = 1; post(eval('c + 1'));"),
    ("run_duplicate_values", "var o = {a: 1, a: 2}; post(o.a);"),
] + [
    # the old engine's own built-ins (host/src/language_builtins.cpp); each line
    # of output a value or "Name: message" of what it threw
    (name, "function show(f) { var r; try { r = String(f()); } catch (e) { r = e.name + ': ' + e.message; }"
           " post(r + '\\n'); }\n" + body) for name, body in [
        ("run_parseInt", "show(function () { return [parseInt('010'), parseInt('08'), parseInt('-010'), "
         "1 / parseInt('-08'), parseInt(' 017'), parseInt('\\n0x1f'), parseInt('+0'), parseInt('0'), "
         "parseInt('09.5'), parseInt('010', 10), parseInt('010', 0), parseInt('010', 16), parseInt('0x10', 8), "
         "parseInt('0777777777777777777777'), parseInt(1e-7), parseInt(1e21), parseInt(-2.5), parseInt(), "
         "parseInt({toString: function () { return '011'; }}), parseInt('0\\u0178'), parseInt('\\u00a0 -010')].join(); });\n"
         "show(function () { var seen = []; parseInt({toString: function () { seen.push('text'); return '1'; }}, "
         "{valueOf: function () { seen.push('radix'); return 0; }}); return seen.join(); });\n"
         "show(function () { return parseInt({toString: function () { throw new RangeError('own'); }}); });"),
        ("run_object_on_primitives",
         "['getPrototypeOf', 'keys', 'getOwnPropertyNames', 'getOwnPropertyDescriptor', 'isExtensible', 'isFrozen', "
         "'isSealed', 'freeze', 'seal', 'preventExtensions', 'defineProperty', 'defineProperties'].forEach("
         "function (n) { [[1], ['ab'], [true], [null], [void 0], [-0], [{}]].forEach(function (args) {"
         " show(function () { return n + ' ' + Object[n].apply(Object, args); }); }); "
         "show(function () { return n + ' ' + Object[n].length; }); });\n"
         "show(function () { return Object.getPrototypeOf(); });\n"
         "show(function () { return Object.keys(); });\n"
         "show(function () { return Object.isFrozen(); });\n"
         "show(function () { return Object.defineProperties(); });\n"
         "show(function () { return Object.keys({a: 1}) + ' ' + Object.getPrototypeOf([]).constructor.name + ' ' + "
         "Object.isFrozen(Object.freeze({})) + ' ' + Object.getOwnPropertyDescriptor({b: 2}, 'b').value; });"),
        ("run_array_length",
         "show(function () { var a = [1, 2, 3]; Object.defineProperty(a, 'length', {value: 1}); return a.length; });\n"
         "show(function () { var a = [1, 2, 3]; Object.defineProperty(a, 'length', {writable: false}); return a.length; });\n"
         "show(function () { var a = [1]; Object.defineProperty(a, {toString: function () { return 'length'; }}, {}); });\n"
         "show(function () { var a = [1, 2]; try { Object.defineProperties(a, {b: {value: 1}, length: {value: 0}, "
         "c: {value: 3}}); } catch (e) { return e.name + ' ' + a.b + ' ' + a.c + ' ' + a.length; } });\n"
         "show(function () { var a = [1]; Object.defineProperty(a, 1, {value: 5, enumerable: true}); "
         "Object.defineProperties(a, {2: {value: 6, enumerable: true}}); return a.join() + ' ' + a.length; });\n"
         "show(function () { var o = {}; Object.defineProperty(o, 'length', {value: 4}); return o.length; });\n"
         "show(function () { return Object.defineProperty(Array.prototype, 'length', {value: 0}); });"),
        ("run_error_prototypes",
         "['Error', 'EvalError', 'RangeError', 'ReferenceError', 'SyntaxError', 'TypeError', 'URIError', "
         "'InternalError'].forEach(function (n) { var p = this[n].prototype, r = [];"
         " for (var k in p) r.push(k + '=' + JSON.stringify(p[k])); show(function () { return n + ' ' + "
         "r.sort().join() + ' ' + p.hasOwnProperty('fileName') + ' ' + p.hasOwnProperty('lineNumber'); }); }, this);\n"
         "show(function () { return JSON.stringify(Error.prototype); });\n"
         "[{}, {name: 5, message: 'm'}, {name: 'N', message: 7}, {message: 'm'}, {name: 'N'}, {name: 'N', message: ''}, "
         "'abc', 3, null, undefined].forEach(function (v) { show(function () { return '[' + "
         "Error.prototype.toString.call(v) + ']'; }); });\n"
         "show(function () { var e = new TypeError('t'); e.name = undefined; return e + ' | ' + new RangeError('r') + "
         "' | ' + new Error() + ' | ' + new SyntaxError(''); });"),
        ("run_date_text",
         "var d = new Date(2010, 0, 5, 13, 4, 5, 6), s = new Date(2010, 6, 5, 9, 8, 7), bad = new Date(NaN);\n"
         "[d, s, bad].forEach(function (x) { ['toString', 'toDateString', 'toTimeString', 'toLocaleString', "
         "'toLocaleDateString', 'toLocaleTimeString', 'toUTCString', 'toISOString'].forEach(function (m) {"
         " show(function () { return m + ' ' + x[m](); }); }); show(function () { return String(x) + ' ' + "
         "JSON.stringify(x); }); });\n"
         "[-1, 5, 99, 12345].forEach(function (y) { var x = new Date(0); x.setUTCFullYear(y); "
         "show(function () { return x.toISOString() + ' ' + x.toUTCString(); }); });\n"
         "show(function () { return new Date(Date.UTC(2020, 1, 29, 23, 59, 59, 999)).toISOString() + ' ' + "
         "new Date(-1).toISOString(); });\n"
         "['toString', 'toTimeString', 'toLocaleString', 'toLocaleDateString', 'toISOString'].forEach(function (m) {"
         " show(function () { return Date.prototype[m].call({}); }); });"),
        ("run_number_string_locale",
         "show(function () { return [(1234567.891).toLocaleString(), (-0).toLocaleString(), NaN.toLocaleString(), "
         "(1e21).toLocaleString(), new Number(12345.5).toLocaleString(), (12.5).toLocaleString('de'), "
         "[1, 1000.5, 'a', null].toLocaleString()].join(' '); });\n"
         "show(function () { return Number.prototype.toLocaleString.call('5'); });\n"
         "show(function () { return Number.prototype.toLocaleString.call({}); });\n"
         "show(function () { return ['a'.localeCompare('B'), 'b'.localeCompare('a'), 'ab'.localeCompare('a'), "
         "'a'.localeCompare('abc'), ''.localeCompare('x'), 'A'.localeCompare('a'), '\\u00e9'.localeCompare('f'), "
         "'a'.localeCompare(), 'x'.localeCompare('x'), String.prototype.localeCompare.call(5, 40)].join(); });\n"
         "show(function () { return String.prototype.localeCompare.call(null, 'a'); });"),
        ("run_json_and_html",
         "['', '{\"a\":1,}', '[1, 2', '\"\\\\x\"'].forEach(function (t) { show(function () { return JSON.parse(t); }); });\n"
         "show(function () { return JSON.parse(); });\n"
         "show(function () { return JSON.parse('[1]', function () { throw new RangeError('from the reviver'); }); });\n"
         "show(function () { return JSON.stringify(JSON.parse('{\"a\":[1,{\"b\":null}]}')); });\n"
         "show(function () { return ['a'.anchor('\"x\"'), 'a'.fontcolor('\"'), 'a'.fontsize(3), 'a'.link('\"&'), 'a'.anchor(), String.prototype.anchor.call(5, 6), 'a'.bold()].join(); });\n"
         "show(function () { return String.prototype.link.call(null, 'x'); });"),
    ]
]

# Run cases held again under other time zones (the zone names and offsets of Date's text).
RUN_ZONES = {"run_date_text": ["Europe/Berlin", "America/New_York", "Asia/Kolkata"]}

# Known disagreements, each with the reason.  A disagreement is explained
# when one of these matches it; nothing else is allowed.
LIMITS = [
    ("identifier characters",
     "identifier characters newer than 1.8.5's Unicode tables pass the check: only compiling "
     "or running in the old engine tells",
     lambda name, src, ref, got: ref.startswith("error") and "illegal character" in ref and got == "ok"
     and re.search(r"[^\x00-\x7f]|\\u", src) is not None),
    ("const",
     "a const that is assigned again, or sits in a source with eval or with, or in code made "
     "from a string, stays SpiderMonkey 102's: block-scoped, and the assignment throws, where "
     "1.8.5's is function-scoped and ignores it (the check declares with var only the consts "
     "that behave as 1.8.5's so: declared once, never assigned)",
     lambda name, src, ref, got: name == "run_const_assign"),
    ("string code error",
     "code made from a string that the check refuses throws SpiderMonkey 102's EvalError (\"call "
     "to eval() blocked by CSP\"), where 1.8.5 throws a SyntaxError: the engine replaces whatever "
     "its string-code hook throws with that error; an uncaught one is reported with the check's "
     "reason",
     lambda name, src, ref, got: name == "run_string_code_error"),
    ("old syntax beside an error",
     "(release files only) a source SpiderMonkey 102 cannot parse is named as the old engine's own syntax when it holds "
     "such a construct, even when 1.8.5 would refuse something else in it: the scan finds the "
     "construct, it does not compile the rest",
     lambda name, src, ref, got: "/" in name and ref.startswith("error") and got.startswith("elsewhere")),
    ("for-in over a const",
     "1.8.5 refuses a for-in whose variable is a const of the same function; the check does not "
     "resolve names, and SpiderMonkey 102 compiles it (the assignment throws when it runs)",
     lambda name, src, ref, got: "invalid for/in left-hand side" in ref and got == "ok"
     and re.search(r"\bconst\b", src) is not None),
]


# Built-ins that 1.8.5 has under the same name but of another kind, with what
# the README's limits must say of them.
OTHER_KIND = {"this.Proxy": "Proxy.create"}


def zephost_run(args, path):
    """zephost running path as the reference does: its bytes read as Latin-1
    (the reference's embedding never asks for UTF-8)."""
    return [args.zephost, "--encoding", "latin1", path]


def write_cases(tmp, cases):
    paths = []
    for name, source in cases:
        path = os.path.join(tmp, name + ".js")
        with open(path, "wb") as f:
            f.write(source.encode("latin-1"))
        paths.append((name, path, source))
    return paths


def release_corpus(root):
    """The ES5-era folders of the release's own test suite, minus their harness files."""
    if not root or not os.path.isdir(root):
        return []
    skip = {"shell.js", "browser.js", "template.js", "jstests.list"}
    found = []
    for folder in ("ecma", "ecma_2", "ecma_3", "ecma_3_1", "ecma_5", "js1_5", "js1_6", "js1_8_5", "e4x"):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for fn in sorted(filenames):
                if fn.endswith(".js") and fn not in skip:
                    path = os.path.join(dirpath, fn)
                    found.append((os.path.relpath(path, root), path, None))
    return found


def outcomes(tool, paths, tmp, mode="compile"):
    listing = os.path.join(tmp, os.path.basename(tool) + ".list")
    with open(listing, "w") as f:
        f.write("".join(p + "\n" for _, p, _ in paths))
    p = subprocess.run([tool, mode, listing] if mode else [tool, listing], capture_output=True, timeout=600)
    if p.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (tool, p.returncode, p.stderr.decode(errors="replace")))
    result = {}
    for line in p.stdout.decode("latin-1").splitlines():
        path, _, said = line.partition("\t")
        result[path] = said
    return result


def agree(ref, got):
    if ref == "ok":
        return got == "ok" or got.startswith("elsewhere")
    if ref.startswith("error"):
        return got.startswith("error") or got.startswith("refused")
    return False


def source_of(path, source):
    if source is not None:
        return source
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def limit_for(name, source, ref, got):
    for limit, _, matches in LIMITS:
        if matches(name, source, ref, got):
            return limit
    return None


def check_compile(args, tmp, failures, counts):
    corpus = write_cases(tmp, COMPILE)
    own = [("cli_refused_%d" % i, s) for i, (s, _, _) in enumerate(cli_cases.REFUSED)]
    own += [("cli_kept_%d" % i, s) for i, s in enumerate(cli_cases.KEPT)]
    corpus += write_cases(tmp, own)
    release = release_corpus(args.release_tests)
    corpus += release
    refs = outcomes(args.reference, corpus, tmp)
    gots = outcomes(args.judge, corpus, tmp, mode=None)
    for name, path, source in corpus:
        ref, got = refs.get(path, "missing"), gots.get(path, "missing")
        counts["compiled"] += 1
        if agree(ref, got):
            counts["agree"] += 1
            if got.startswith("elsewhere"):
                counts["elsewhere"] += 1
            if args.verbose:
                print("agree %s: %s | %s" % (name, ref, got))
            continue
        limit = limit_for(name, source_of(path, source), ref, got)
        if limit:
            counts["limit " + limit] = counts.get("limit " + limit, 0) + 1
            continue
        failures.append("%s: 1.8.5 %s; zephost %s" % (name, ref, got))
    counts["release files"] = len(release)


def check_run(args, tmp, failures, counts):
    runs = []
    for name, path, source in write_cases(tmp, RUN):
        runs.append((name, path, source, None))
        for zone in RUN_ZONES.get(name, []):
            runs.append((name + " TZ=" + zone, path, source, zone))
    for name, path, source, zone in runs:
        env = dict(os.environ, TZ=zone) if zone else None
        ref = subprocess.run([args.reference, "run", path], capture_output=True, timeout=60, env=env)
        got = subprocess.run(zephost_run(args, path), capture_output=True, timeout=60, env=env)
        counts["run"] += 1
        same = ref.stdout == got.stdout and (ref.returncode == 0) == (got.returncode == 0)
        if args.verbose:
            print("run %s: 1.8.5 %r (%d); zephost %r (%d)" % (name, ref.stdout, ref.returncode,
                                                             got.stdout, got.returncode))
        if same or got.returncode == 3:
            continue
        said = "1.8.5 %r %s; zephost %r %s" % (ref.stdout.decode("latin-1"), ref.stderr.decode("latin-1").strip(),
                                               got.stdout.decode("latin-1"), got.stderr.decode("latin-1").strip())
        limit = limit_for(name, source, said, said)
        if limit:
            counts["limit " + limit] = counts.get("limit " + limit, 0) + 1
        else:
            failures.append("%s: %s" % (name, said))


def readme_removed(readme):
    """The README's table of removed built-ins as (owner expression, member) pairs."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.index("| owner | removed |")
    pairs = []
    for row in text[start:].splitlines()[2:]:
        if not row.startswith("|"):
            break
        owners_cell, members_cell = [c.strip() for c in row.strip("|").split("|")]
        owners = re.findall(r"`([^`]+)`", owners_cell) or (["this"] if owners_cell == "global" else [])
        groups = [re.findall(r"`([^`]+)`", g) for g in members_cell.split(";")]
        if not owners or len(groups) != len(owners):
            continue    # a row in words (the typed arrays)
        for owner, group in zip(owners, groups):
            for names in group:
                for member in names.split():
                    pairs.append((owner, member))
    return pairs


def check_readme(args, tmp, failures, counts):
    pairs = readme_removed(args.readme)
    if not pairs:
        failures.append("README: no table of removed built-ins found")
        return
    probe = "post([%s].join(' '));" % ", ".join(
        "(%s && %r in %s) ? %r : ''" % (o, m, o, o + "." + m) for o, m in pairs)
    path = os.path.join(tmp, "removed.js")
    with open(path, "w") as f:
        f.write(probe)
    with open(args.readme, encoding="utf-8") as f:
        readme = f.read()
    for who, cmd in (("1.8.5", [args.reference, "run", path]), ("zephost", zephost_run(args, path))):
        p = subprocess.run(cmd, capture_output=True, timeout=60)
        present = p.stdout.decode().split()
        if who == "1.8.5":
            # Removed here although 1.8.5 has one of that name, of another kind: the README
            # must say so in its known limits.
            present = [m for m in present if not (m in OTHER_KIND and OTHER_KIND[m] in readme)]
        if p.returncode != 0:
            failures.append("README table: %s could not run the probe: %s" % (who, p.stderr.decode()))
        elif present:
            failures.append("README table: removed, but %s has %s" % (who, " ".join(present)))
    counts["README removed members"] = len(pairs)


# What the release's shell.js files need of a shell, for --run-release.
SHELL_STUBS = ("var print = function () { post(Array.prototype.join.call(arguments, ' ') + '\\n'); };"
               " var version = function () { return 0; }; var options = function () { return ''; };"
               " var gc = function () {};\n")


def release_source(root, path):
    """A release test file after the shell.js of each folder from root down to its own."""
    parts, folder = [], os.path.dirname(path)
    chain = []
    while True:
        chain.append(folder)
        if os.path.samefile(folder, root):
            break
        folder = os.path.dirname(folder)
    for folder in reversed(chain):
        shell = os.path.join(folder, "shell.js")
        if os.path.exists(shell):
            with open(shell, "rb") as f:
                parts.append(f.read().decode("latin-1"))
    with open(path, "rb") as f:
        parts.append(f.read().decode("latin-1"))
    return SHELL_STUBS + "\n".join(parts)


def run_release(args, tmp):
    import concurrent.futures

    def verdicts(cmd, env):
        try:
            p = subprocess.run(cmd, capture_output=True, timeout=20, env=env)
        except subprocess.TimeoutExpired:
            return -9, [], "timeout"
        out = p.stdout.decode("latin-1").splitlines()
        return p.returncode, [l for l in out if "FAILED" in l], p.stderr.decode("latin-1").strip()

    def one(item):
        name, path, _ = item
        script = os.path.join(tmp, name.replace("/", "__"))
        with open(script, "wb") as f:
            f.write(release_source(args.release_tests, path).encode("latin-1", "replace"))
        env = dict(os.environ, TZ="UTC")
        return name, verdicts([args.reference, "run", script], env), verdicts(zephost_run(args, script), env)

    files = [f for f in release_corpus(args.release_tests) if not f[0].startswith("e4x")]
    differ = elsewhere = 0
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        for name, (rc1, fail1, err1), (rc2, fail2, err2) in pool.map(one, files):
            if rc2 == 3:
                elsewhere += 1
                continue
            if (rc1 == 0) == (rc2 == 0) and fail1 == fail2:
                continue
            differ += 1
            print("== %s (1.8.5 %d, zephost %d)" % (name, rc1, rc2))
            for line in fail1:
                print("  1.8.5: " + line[:240])
            for line in fail2:
                print("  zephost: " + line[:240])
            if rc1 != 0 or rc2 != 0:
                print("  1.8.5: %s\n  zephost: %s" % (err1[:240], err2[:240]))
    print("release files run %d, ending otherwise %d, the old engine's own syntax %d"
          % (len(files), differ, elsewhere))
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reference", required=True)
    ap.add_argument("--judge")
    ap.add_argument("--zephost", required=True)
    ap.add_argument("--release-tests", default="")
    ap.add_argument("--readme", default="")
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("--run-release", action="store_true")
    args = ap.parse_args()
    if args.run_release:
        with tempfile.TemporaryDirectory(prefix="release_") as tmp:
            return run_release(args, tmp)
    if not args.judge:
        ap.error("--judge is needed")
    started = time.time()
    failures = []
    counts = {"compiled": 0, "agree": 0, "elsewhere": 0, "run": 0}
    with tempfile.TemporaryDirectory(prefix="differential_") as tmp:
        check_compile(args, tmp, failures, counts)
        check_run(args, tmp, failures, counts)
        if args.readme:
            check_readme(args, tmp, failures, counts)
    for f in failures:
        print("DISAGREE " + f)
    print(", ".join("%s %s" % (k, v) for k, v in counts.items()) + "; %.1f s" % (time.time() - started))
    if not args.release_tests:
        print("note: no release test suite given: only the project's cases were compared")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
