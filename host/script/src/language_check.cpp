/*
 * language_check.cpp -- the application's syntax: before a script or prelude
 * runs, and before code a script makes from a string (eval, indirect eval,
 * Function) compiles, the engine's own parser (Reflect.parse, on a global of
 * its own that serves only this check) gives its syntax tree, and what the
 * application's engine (SpiderMonkey 1.8.5 at its default version) would not
 * compile refuses it:
 *
 *     std::string refusal, text;
 *     switch (language_judge(w, source, "a.js", 1, refusal, nullptr, &text)) {
 *     case Language::ok: run(text); break;         // const maybe declared with var
 *     case Language::elsewhere: say(refusal); return 3;   // for each, E4X, ...
 *     default: say(refusal); return 1;   // "a.js:3:9: not available in the application's engine: arrow functions"
 *     }
 *
 * Kept, because the old engine had them: const, getters and setters in object
 * literals, destructuring without defaults, rest or computed keys, labelled
 * function statements, the regular expression flag y.  Source that does not
 * parse is scanned for the old engine's own syntax (elsewhere when found);
 * else it passes, and running it reports the engine's own syntax error.  A
 * check that cannot finish refuses.  tests/language/differential.py holds all
 * of it against the real engine.
 */
#include "world_impl.h"

#include "jsapi_extras.h"
#include "script_text.h"

namespace zhost {

namespace {

/* check(source, line) -> "" or "LINE:COLUMN:WHAT" for the earliest construct
 * the old engine lacks.  Runs in the checking global only. */
const char kChecker[] = R"js(
// check(source, line) -> "" when the source uses only the old engine's syntax
// (or fails to parse in both engines: the engine reports that itself), else
// "KIND:LINE:COLUMN:WHAT" for the earliest finding, KIND being
//   R  a construct the old engine lacks (WHAT names it);
//   E  an error the old engine reports where this one does not (WHAT is its message);
//   A  the old engine's own syntax, which this engine cannot parse (WHAT names it);
//   U  the check could not decide (WHAT says why).
function check(source, line) {
    var tree;
    try {
        tree = Reflect.parse(source, {loc: true, line: line});
    } catch (e) {
        if (!(e instanceof SyntaxError))
            return "U:" + line + ":1:" + undecided(e);
        var old = old_syntax(source, line, e);
        return old ? "A:" + old.line + ":" + (old.column + 1) + ":" + old.what : "";
    }
    try {
        return visit_tree(source, line, tree);
    } catch (e) {
        return "U:" + line + ":1:" + undecided(e);
    }
}

function undecided(e) {
    var why = String(e && e.message || e);
    return /recursion|memory|too many|too long|stack/i.test(why)
        ? "the script is too large or too deeply nested for the syntax check (" + why + ")"
        : "the syntax check could not finish (" + why + ")";
}

// The offsets of line starts, for turning a {line, column} into an offset.
function line_starts(source) {
    var starts = [0];
    var terminators = /\r\n|[\n\r\u2028\u2029]/g, m;
    while ((m = terminators.exec(source)) !== null)
        starts.push(m.index + m[0].length);
    return starts;
}

function visit_tree(source, line, tree) {
    var starts = line_starts(source);
    function offset(pos) { return starts[pos.line - line] + pos.column; }
    function raw(node) { return source.slice(offset(node.loc.start), offset(node.loc.end)); }

    var found = null;
    function note(node, kind, what) {
        var at = node.loc ? node.loc.start : {line: line, column: 0};
        if (!found || at.line < found.line || (at.line === found.line && at.column < found.column))
            found = {kind: kind, line: at.line, column: at.column, what: what};
    }
    function refuse(node, what) { note(node, "R", what); }
    function literal(node) {
        var v = node.value;
        if (typeof v === "bigint")
            return refuse(node, "BigInt literals");
        if (typeof v === "number") {
            var text = raw(node);
            if (text.indexOf("_") >= 0) refuse(node, "numeric separators");
            if (/^0[bB]/.test(text)) refuse(node, "binary literals");
            if (/^0[oO]/.test(text)) refuse(node, "0o octal literals");
        } else if (typeof v === "string") {
            var text = raw(node);
            if (text.charAt(0) === "`") refuse(node, "template literals");
            else if (/\\u\{/.test(text)) note(node, "A", "\\u{...} in strings (the old engine reads it as u{...})");
        } else if (Object.prototype.toString.call(v) === "[object RegExp]") {
            var flags = v.flags.replace(/[gimy]/g, "");
            for (var i = 0; i < flags.length; i++)
                refuse(node, "the regular-expression flag " + flags.charAt(i));
            var group = pattern_group(v.source);
            if (group) refuse(node, group);
        }
    }
    // The first "(?<" group of a pattern outside classes and escapes, which
    // ES5 patterns cannot hold: lookbehind or a named group.
    function pattern_group(p) {
        for (var i = 0, inClass = false; i < p.length; i++) {
            var c = p.charAt(i);
            if (c === "\\") i++;
            else if (c === "[") inClass = true;
            else if (c === "]") inClass = false;
            else if (!inClass && p.substr(i, 3) === "(?<")
                return /[=!]/.test(p.charAt(i + 3)) ? "regular-expression lookbehind"
                                                    : "regular-expression named groups";
        }
        return "";
    }
    // A comma between the last element of a list and the list's end.
    function trailing_comma(last, end) {
        var rest = source.slice(offset(last.loc.end), end);
        return /^\s*,/.test(rest);
    }
    function fn(node) {
        if (node.generator) refuse(node, "generators");
        if (node.async) refuse(node, "async functions");
        for (var i = 0; i < node.defaults.length; i++)
            if (node.defaults[i]) refuse(node.defaults[i], "default parameters");
        if (node.rest) refuse(node.rest, "rest parameters");
        var params = node.params;
        if (params.length && !node.rest && node.body.loc &&
            trailing_comma(params[params.length - 1], offset(node.body.loc.start)))
            refuse(params[params.length - 1], "trailing commas in parameter lists");
    }
    function property(node, parent) {
        var pattern = parent.type === "ObjectPattern";
        if (node.key.type === "ComputedName")
            refuse(node, pattern ? "computed keys in destructuring" : "computed keys");
        if (pattern) {
            if (node.value.type === "AssignmentExpression") refuse(node.value, "defaults in destructuring");
        } else if (node.method) {
            refuse(node, "shorthand methods");
        } else if (node.shorthand) {
            refuse(node, "shorthand properties");
        }
    }
    // The old engine's rule for one object literal: two getters, two
    // setters, or a value and an accessor for one name are an error; two
    // values only in strict code.
    function duplicates(node, strict) {
        var seen = Object.create(null);
        var bits = {init: 7, get: 1, set: 2};
        for (var i = 0; i < node.properties.length; i++) {
            var p = node.properties[i];
            if (p.type !== "Property" || p.key.type === "ComputedName") continue;
            var name = p.key.type === "Identifier" ? p.key.name : String(p.key.value);
            var kind = bits[p.kind] || 7, old = seen[name];
            if (old && (old & kind) && (old !== 7 || kind !== 7 || strict))
                note(p, "E", "property name " + name + " appears more than once in object literal");
            seen[name] = (old || 0) | kind;
        }
    }
    function use_strict(body) {
        for (var i = 0; i < body.length; i++) {
            var s = body[i];
            if (s.type !== "ExpressionStatement" || s.expression.type !== "Literal" ||
                typeof s.expression.value !== "string")
                return false;
            if (/^(['"])use strict\1$/.test(raw(s.expression)))
                return true;
        }
        return false;
    }
    var simple = {
        ArrowFunctionExpression: "arrow functions", ClassStatement: "classes",
        ClassExpression: "classes", TemplateLiteral: "template literals",
        TaggedTemplate: "tagged templates", ForOfStatement: "for-of",
        OptionalExpression: "optional chaining", MetaProperty: "new.target",
        Super: "super", YieldExpression: "generators"
    };
    var operators = {
        "??": "??", "**": "**", "**=": "**=", "&&=": "logical assignment",
        "||=": "logical assignment", "??=": "logical assignment", "await": "await"
    };
    function visit(node, parent, strict) {
        var t = node.type;
        if (simple.hasOwnProperty(t)) refuse(node, simple[t]);
        if (node.operator && operators.hasOwnProperty(node.operator)) refuse(node, operators[node.operator]);
        switch (t) {
        case "Identifier":
            if (node.name === "eval") names.eval = true;
            break;
        case "WithStatement":
            names.eval = true;
            break;
        case "AssignmentExpression":
            if (node.left.type === "Identifier") names.assigned[node.left.name] = true;
            if (parent.type === "ArrayPattern" && node.operator === "=") refuse(node, "defaults in destructuring");
            break;
        case "UpdateExpression":
            if (node.argument.type === "Identifier") names.assigned[node.argument.name] = true;
            break;
        case "ForInStatement": case "ForOfStatement":
            if (node.left.type === "Identifier") names.assigned[node.left.name] = true;
            break;
        case "VariableDeclarator":
            if (node.id.type === "Identifier") names.declared[node.id.name] = (names.declared[node.id.name] || 0) + 1;
            else names.eval = true;     // a pattern: the names are not followed
            break;
        case "FunctionDeclaration": case "FunctionExpression":
            if (node.id) names.declared[node.id.name] = (names.declared[node.id.name] || 0) + 1;
            for (var i = 0; i < node.params.length; i++)
                if (node.params[i].type === "Identifier")
                    names.declared[node.params[i].name] = (names.declared[node.params[i].name] || 0) + 1;
            fn(node);
            break;
        case "VariableDeclaration":
            if (node.kind === "const" && !/^For/.test(parent.type))
                names.consts.push(node);
            // The old engine reads "let [" as an element of a variable let.
            if (node.kind === "let")
                if (node.declarations[0].id.type === "ArrayPattern") note(node, "A", "let followed by [");
                else refuse(node, "let");
            break;
        case "ArrowFunctionExpression":
            fn(node);
            break;
        case "Literal":
            literal(node);
            break;
        case "Property":
            property(node, parent);
            break;
        case "ObjectExpression":
            duplicates(node, strict);
            break;
        case "SpreadExpression":
            refuse(node, parent.type === "ObjectExpression" ? "object spread" :
                         /Pattern$/.test(parent.type) ? "rest in destructuring" : "spread");
            break;
        case "CallExpression": case "NewExpression":
            var args = node.arguments;
            if (args.length && trailing_comma(args[args.length - 1], offset(node.loc.end)))
                refuse(args[args.length - 1], "trailing commas in argument lists");
            break;
        case "CatchClause":
            if (!node.param) refuse(node, "optional catch binding");
            break;
        case "CallImport":
            // A call of a function named import, to the old engine.
            note(node, "A", "the word import as a name");
            break;
        }
    }
    // The old engine's const is function-scoped, with no dead zone before it.
    // A const whose names are declared once and never assigned again behaves
    // so when declared with var: the offsets of the "const" words to rewrite
    // so ("var  ", which keeps every column), none when the source has eval
    // or with (names the tree does not show).
    var names = {eval: false, assigned: Object.create(null), declared: Object.create(null), consts: []};
    function old_consts() {
        var offsets = [];
        if (names.eval) return offsets;
        for (var i = 0; i < names.consts.length; i++) {
            var node = names.consts[i], plain = true;
            for (var j = 0; j < node.declarations.length; j++) {
                var name = node.declarations[j].id.name;
                if (names.assigned[name] || names.declared[name] !== 1) plain = false;
            }
            if (plain && raw(node).slice(0, 5) === "const") offsets.push(offset(node.loc.start));
        }
        return offsets;
    }
    // Walked with a stack of its own: a script's nesting (a long chain of
    // operators is a deep tree) must not exhaust the checker's own stack.
    var stack = [[tree, {type: ""}, use_strict(tree.body)]];
    while (stack.length) {
        var top = stack.pop(), node = top[0], parent = top[1], strict = top[2];
        visit(node, parent, strict);
        var inner = strict;
        if (/^(Function|Arrow)/.test(node.type) && node.body && node.body.type === "BlockStatement")
            inner = strict || use_strict(node.body.body);
        for (var key in node) {
            if (key === "loc" || !node.hasOwnProperty(key)) continue;
            var child = node[key];
            if (Array.isArray(child)) {
                for (var i = child.length - 1; i >= 0; i--)
                    if (child[i] && typeof child[i] === "object" && child[i].type)
                        stack.push([child[i], node, inner]);
            } else if (child && typeof child === "object" && typeof child.type === "string") {
                stack.push([child, node, inner]);
            }
        }
    }
    if (found)
        return found.kind + ":" + found.line + ":" + (found.column + 1) + ":" + found.what;
    var keep = old_consts();
    return keep.length ? "W:" + keep.join(",") : "";
}

// The old engine's own syntax in a source this engine failed to parse: the
// earliest of the constructs below, found on the source's tokens, or null.
// Only asked after a parse failure, so a finding never hides a script that
// runs here.
function old_syntax(source, line, error) {
    var tokens = tokenize(source, line);
    var found = null;
    function note(i, what) {
        var t = tokens[i];
        if (!found || t.line < found.line || (t.line === found.line && t.column < found.column))
            found = {line: t.line, column: t.column, what: what};
    }
    function is(i, v) { return i >= 0 && i < tokens.length && tokens[i].v === v && tokens[i].k !== "s"; }
    var names_as_words = {"class": 1, "enum": 1, "export": 1, "extends": 1, "import": 1, "super": 1};
    var keywords = /^(break|case|catch|class|const|continue|debugger|default|delete|do|else|enum|export|extends|false|finally|for|function|if|import|in|instanceof|new|null|return|super|switch|this|throw|true|try|typeof|var|void|while|with)$/;
    // Whether the catch at i follows "catch (NAME) {...}" of the same try.
    function unconditional_before(i) {
        if (!is(i - 1, "}")) return false;
        for (var j = i - 2, depth = 1; j >= 0; j--) {
            if (is(j, "}")) depth++;
            else if (is(j, "{") && --depth === 0) break;
        }
        return is(j - 1, ")") && j >= 4 && tokens[j - 2].k === "w" && is(j - 3, "(") && is(j - 4, "catch");
    }
    // Whether a declarator of the const at i has no initialiser: its name is
    // followed by a comma or the statement's end rather than "=" (or "in").
    function const_without_initialiser(i) {
        for (var j = i + 1; j + 1 < tokens.length && tokens[j].k === "w"; ) {
            if (is(j + 1, "in") || is(j + 1, "of")) return false;
            if (!is(j + 1, "=")) return true;
            var depth = 0;
            for (j += 2; j < tokens.length; j++) {
                if (is(j, "(") || is(j, "[") || is(j, "{")) depth++;
                else if (is(j, ")") || is(j, "]") || is(j, "}")) { if (--depth < 0) return false; }
                else if (depth === 0 && (is(j, ";") || (tokens[j].line > tokens[j - 1].line && tokens[j].k === "w" &&
                         !is(j - 1, ",")))) return false;
                else if (depth === 0 && is(j, ",")) { j++; break; }
            }
        }
        return false;
    }
    // Whether the word at i stands where a name goes: declared (after var,
    // function, or a comma unless no_comma), or followed by an assignment,
    // a separator, a closing bracket, a dot or a call.
    function name_place(i, no_comma) {
        var next = i + 1 < tokens.length ? tokens[i + 1] : null;
        var declared = is(i - 1, "var") || is(i - 1, "function") || (is(i - 1, ",") && !no_comma);
        var used = next && next.k === "p" && /^(=|[-+*\/%&|^]=|\+\+|--|;|,|\)|\]|\.|\()$/.test(next.v);
        return declared || !!used;
    }
    var open = [];          // the indices of the open brackets
    var lexical = false;    // the source declares with let, const or class
    for (var i = 0; i < tokens.length; i++) {
        var t = tokens[i], v = t.v;
        if (t.k === "p") {
            if (v === "(" || v === "[" || v === "{") open.push(i);
            else if (v === ")" || v === "]" || v === "}") open.pop();
            else if (v === "@" || v === "::" || (v === "." && is(i + 1, ".") && tokens[i + 1].at === t.at + 1) ||
                     (v === "." && (is(i + 1, "(") || is(i + 1, "*"))))
                note(i, "E4X");
            else if (v === "<" && t.operand && i + 1 < tokens.length && tokens[i + 1].at === t.at + 1 &&
                     /^[A-Za-z_$!?>{]/.test(tokens[i + 1].v))
                note(i, "E4X");
            else if (v === "*" && t.operand && (i + 1 === tokens.length || /^(::|;|\(|\)|\]|,|\.|=)$/.test(tokens[i + 1].v)))
                note(i, "E4X");     // the wildcard name, alone
            else if (v === "#" && i + 1 < tokens.length && tokens[i + 1].k === "n")
                note(i, "sharp variables");
            continue;
        }
        if (t.k === "s" && t.v.charAt(0) !== "`" && /\\(x(?![0-9a-fA-F]{2})|u(?![0-9a-fA-F]{4}))/.test(t.v.replace(/\\\\/g, ""))) {
            note(i, "malformed \\x or \\u escapes in strings");
            continue;
        }
        if (t.k !== "w") continue;
        if (t.escaped && keywords.test(v)) {
            // A name to the old engine, which reads no keyword in it: only where a name goes.
            if (name_place(i)) note(i, "keywords written with escapes");
            continue;
        }
        if (t.escaped) continue;
        var after_dot = is(i - 1, ".");
        if (after_dot) continue;
        if (v === "let" || v === "class") lexical = true;
        if (v === "for" && is(i + 1, "each")) note(i, "for each");
        else if (v === "default" && is(i + 1, "xml")) note(i, "E4X");
        else if (v === "for" && open.length && !is(i - 1, "each")) {
            var b = tokens[open[open.length - 1]].v;
            if (b === "[") note(i, "array comprehensions");
            else if (b === "(") note(i, "generator expressions");
        } else if (v === "function" && (is(i - 1, ")") || is(i - 1, "else") || is(i - 1, "do"))) {
            note(i, "function statements as the body of a statement");
        } else if (v === "function") {
            var j = i + 1;
            if (j < tokens.length && tokens[j].k === "w" && !is(j, "(")) j++;
            if (is(j, "(")) {
                var depth = 0;
                for (; j < tokens.length; j++) {
                    if (is(j, "(")) depth++;
                    else if (is(j, ")") && --depth === 0) break;
                }
                if (j + 1 < tokens.length && !is(j + 1, "{")) note(i, "expression closures");
            }
        } else if (v === "catch" && is(i + 1, "(") && i + 3 < tokens.length && tokens[i + 2].k === "w" &&
                   is(i + 3, "if")) {
            // Not after a catch of every exception, which the old engine refuses.
            if (!unconditional_before(i)) note(i, "conditional catch clauses");
        } else if (v === "const") {
            lexical = true;
            var prev = i > 0 ? tokens[i - 1] : null;
            if (prev && prev.k === "p" && prev.v === ")" || is(i - 1, "else") || is(i - 1, "do"))
                note(i, "const as the body of a statement");
            else if (const_without_initialiser(i))
                note(i, "const without an initialiser");
        } else if (v === "let" && is(i + 1, "[")) {
            note(i, "let followed by [");
        } else if (names_as_words.hasOwnProperty(v) && !t.escaped) {
            var next = i + 1 < tokens.length ? tokens[i + 1] : null;
            if (name_place(i, v === "class") && !(v === "import" && next && next.v === "(") &&
                !(v === "super" && next && /^[.(]$/.test(next.v) && !is(i - 1, "function")))
                note(i, "the word " + v + " as a name");
        }
    }
    // A function and a var of one name in one block: this engine's message
    // names it; a let, const or class in the source would make it this
    // engine's own rule, which the old engine's let-less syntax shares.
    var m = /^redeclaration of (function|var) (.+)$/.exec(error.message || "");
    if (m && !lexical) {
        // This engine's error gives no place in the source: the first function
        // of that name stands for the pair.
        for (var i = 0; i + 1 < tokens.length; i++)
            if (is(i, "function") && tokens[i + 1].k === "w" && tokens[i + 1].v === m[2]) {
                note(i, "a function and a var of one name in one block");
                break;
            }
    }
    return found;
}

// The source's tokens as {k: "w" word | "n" number | "s" string or
// template | "r" regular expression | "p" punctuator, v: text (a word with
// its escapes decoded), at: offset, line, column, operand: whether an
// operand may start here (a "/" is then a regular expression)}.
function tokenize(source, line) {
    var tokens = [], i = 0, n = source.length, ln = line, lineStart = 0;
    var puncts = [">>>=", "...", "===", "!==", "**=", "<<=", ">>=", ">>>", "&&=", "||=", "??=",
                  "=>", "==", "!=", "<=", ">=", "&&", "||", "??", "?.", "++", "--", "+=", "-=", "*=",
                  "/=", "%=", "&=", "|=", "^=", "<<", ">>", "**", "::"];
    function operand_here() {
        var last = tokens[tokens.length - 1];
        if (!last) return true;
        if (last.k === "p") return !/^[)\]}]$/.test(last.v);
        if (last.k === "w") return /^(return|typeof|instanceof|in|of|new|delete|void|throw|case|do|else|yield)$/.test(last.v);
        return false;
    }
    function push(k, v, start, extra) {
        var t = {k: k, v: v, at: start, line: ln, column: start - lineStart, operand: operand_here()};
        if (extra) t.escaped = true;
        tokens.push(t);
    }
    while (i < n) {
        var c = source.charAt(i);
        if (c === "\n" || c === "\r" || c === "\u2028" || c === "\u2029") {
            if (c === "\r" && source.charAt(i + 1) === "\n") i++;
            i++; ln++; lineStart = i;
            continue;
        }
        if (/\s/.test(c)) { i++; continue; }
        if (c === "/" && source.charAt(i + 1) === "/") {
            while (i < n && !/[\n\r\u2028\u2029]/.test(source.charAt(i))) i++;
            continue;
        }
        if (c === "/" && source.charAt(i + 1) === "*") {
            var end = source.indexOf("*/", i + 2);
            end = end < 0 ? n : end + 2;
            for (var j = i; j < end; j++) {
                var d = source.charAt(j);
                if (d === "\n" || d === "\u2028" || d === "\u2029" || (d === "\r" && source.charAt(j + 1) !== "\n")) {
                    ln++; lineStart = j + 1;
                }
            }
            i = end;
            continue;
        }
        var start = i;
        if (c === "'" || c === '"' || c === "`") {
            for (i++; i < n && source.charAt(i) !== c; i++) {
                if (source.charAt(i) === "\\") i++;
                else if (c !== "`" && /[\n\r]/.test(source.charAt(i))) break;
                else if (source.charAt(i) === "\n") { ln++; lineStart = i + 1; }
            }
            i++;
            push("s", source.slice(start, i), start);
            continue;
        }
        if (c === "/" && operand_here()) {
            for (i++; i < n; i++) {
                var d = source.charAt(i);
                if (d === "\\") i++;
                else if (d === "[") { while (++i < n && source.charAt(i) !== "]") if (source.charAt(i) === "\\") i++; }
                else if (d === "/" || /[\n\r]/.test(d)) break;
            }
            i++;
            while (i < n && /[\w$]/.test(source.charAt(i))) i++;
            push("r", source.slice(start, i), start);
            continue;
        }
        if (/[0-9]/.test(c) || (c === "." && /[0-9]/.test(source.charAt(i + 1)))) {
            var m = /^(0[xX][0-9a-fA-F]+|[0-9]*\.?[0-9]*(?:[eE][-+]?[0-9]+)?)/.exec(source.slice(i, i + 400));
            i += Math.max(1, m[0].length);
            push("n", source.slice(start, i), start);
            continue;
        }
        if (/[\w$\\]/.test(c) || c.charCodeAt(0) > 0x7F) {
            var word = "", escaped = false;
            while (i < n) {
                var d = source.charAt(i);
                if (d === "\\" && source.charAt(i + 1) === "u" && /^[0-9a-fA-F]{4}/.test(source.substr(i + 2, 4))) {
                    word += String.fromCharCode(parseInt(source.substr(i + 2, 4), 16));
                    escaped = true;
                    i += 6;
                } else if (/[\w$]/.test(d) || (d.charCodeAt(0) > 0x7F && !/\s/.test(d))) {
                    word += d;
                    i++;
                } else {
                    break;
                }
            }
            if (i === start) i++;
            push("w", word, start, escaped);
            continue;
        }
        var p = c;
        for (var k = 0; k < puncts.length; k++)
            if (source.substr(i, puncts[k].length) === puncts[k]) { p = puncts[k]; break; }
        i += p.length;
        push("p", p, start);
    }
    return tokens;
}
)js";

} // namespace

JSClass tool_class = {
    "tool",                     /* name */
    JSCLASS_GLOBAL_FLAGS,       /* flags */
    JS_PropertyStub,            /* addProperty */
    JS_PropertyStub,            /* delProperty */
    JS_PropertyStub,            /* getProperty */
    JS_StrictPropertyStub,      /* setProperty */
    JS_EnumerateStub,           /* enumerate */
    JS_ResolveStub,             /* resolve */
    JS_ConvertStub,             /* convert */
    JS_FinalizeStub,            /* finalize */
    JSCLASS_NO_OPTIONAL_MEMBERS /* checkAccess ... reserved: none */
};

JSContext *tool_context(World::Impl &w, JSContext *&slot, const char *source, size_t length,
                        bool reflect)
{
    if (slot)
        return slot;
    JSContext *cx = JS_NewContext(JS_GetRuntime(w.host_cx), 8192);
    if (!cx)
        return nullptr;
    JS_BeginRequest(cx);
    JSObject *global = JS_NewCompartmentAndGlobalObject(cx, &tool_class, nullptr);
    bool ok =
        global && JS_InitStandardClasses(cx, global) &&
        (!reflect || JS185_InitReflectParse(cx, global)) &&
        JS_EvaluateScript(cx, global, source, static_cast<uintN>(length), kToolFile, 1, nullptr);
    JS_EndRequest(cx);
    if (!ok) {
        JS_DestroyContext(cx);
        return nullptr;
    }
    slot = cx;
    return cx;
}

void tool_close(JSContext *&slot)
{
    if (slot) {
        JS_DestroyContext(slot);
        slot = nullptr;
    }
}

bool tool_call(JSContext *cx, const char *name, unsigned argc, jsval *argv, std::string &out)
{
    jsval rval = JSVAL_VOID;
    bool ok = JS_CallFunctionName(cx, JS_GetGlobalObject(cx), name, argc, argv, &rval) &&
              JSVAL_IS_STRING(rval) && script_string_bytes(cx, JSVAL_TO_STRING(rval), out);
    if (JS_IsExceptionPending(cx))
        JS_ClearPendingException(cx);
    return ok;
}

Language language_judge(World::Impl &w, const std::string &source, const std::string &filename,
                        int line, std::string &refusal, std::string *what, std::string *rewritten)
{
    if (rewritten)
        *rewritten = source;
    refusal.clear();
    JSContext *cx = tool_context(w, w.checker_cx, kChecker, sizeof kChecker - 1, true);
    if (!cx) {
        refusal = filename + ": the syntax check could not start, so the script is refused";
        return Language::undecided;
    }
    JS_BeginRequest(cx);
    JSString *text = JS_NewStringCopyN(cx, source.data(), source.size());
    jsval args[2] = {text ? STRING_TO_JSVAL(text) : JSVAL_VOID, INT_TO_JSVAL(line)};
    std::string found;
    bool ok = text && tool_call(cx, "check", 2, args, found);
    JS_EndRequest(cx);
    if (!ok) {
        // The checker may be left in no state to go on (out of memory, for one): the next
        // check makes it anew.
        tool_close(w.checker_cx);
        JS_GC(w.host_cx);
        refusal = filename + ": the syntax check could not finish (the script may be too large "
                             "or too deeply nested for it), so the script is refused";
        return Language::undecided;
    }
    if (found.empty())
        return Language::ok;
    if (found[0] == 'W') {
        // "W:OFFSET,...": the words "const" to declare with var instead.
        if (rewritten) {
            *rewritten = source;
            for (size_t at = 2; at < found.size(); at = found.find(',', at) + 1) {
                // The check counts the engine's characters; the text is bytes.
                size_t offset = cstring_offset(source, std::stoul(found.substr(at)));
                if (offset + 5 <= rewritten->size() && rewritten->compare(offset, 5, "const") == 0)
                    rewritten->replace(offset, 5, "var  ");
                if (found.find(',', at) == std::string::npos)
                    break;
            }
        }
        return Language::ok;
    }
    // "KIND:LINE:COLUMN:WHAT"
    size_t first = found.find(':'), second = found.find(':', first + 1),
           third = found.find(':', second + 1);
    std::string place = filename + ":" + found.substr(first + 1, third - first - 1);
    std::string said = found.substr(third + 1);
    if (what)
        *what = said;
    switch (found[0]) {
    case 'R':
        refusal = place + ": not available in the application's engine: " + said;
        return Language::refused;
    case 'E':
        refusal = place + ": SyntaxError: " + said + " (so the application's engine refuses it)";
        return Language::refused;
    case 'A':
        refusal =
            place +
            ": runs in the application's engine but not in this zephost (SpiderMonkey 102): " +
            said + "; the build on the real engine runs it (-DVELA_ENGINE=js185, see README)";
        return Language::elsewhere;
    default:
        // What the check gave up on (a tree too large) goes before the next check.
        JS_GC(w.host_cx);
        refusal = filename + ": the syntax check cannot decide, so the script is refused: " + said;
        return Language::undecided;
    }
}

bool language_check(World::Impl &w, const std::string &source, const std::string &filename,
                    int line, std::string &refusal)
{
    return language_judge(w, source, filename, line, refusal) == Language::ok;
}

namespace {

/* The hook for code made from strings in a script context: checked as a
 * script.  Refused code makes the call throw the engine's EvalError; the
 * reason is kept for the report of that error if nothing catches it. */
JSBool check_string_code(JSContext *cx, JSString *code, void *data)
{
    World::Impl &w = *static_cast<World::Impl *>(data);
    bool ours = false;
    for (ScriptObject::Impl *s : w.script_records)
        ours = ours || s->cx == cx;
    if (!ours)
        return JS_TRUE;
    std::string source, refusal, what;
    if (!script_string_bytes(cx, code, source)) {
        w.string_code_refusal = "the syntax check could not read the code";
        return JS_FALSE;
    }
    std::string place = script_location();
    Language verdict = language_judge(w, source, place.empty() ? "eval" : place, 1, refusal, &what);
    if (verdict == Language::ok)
        return JS_TRUE;
    if (verdict == Language::elsewhere)
        what =
            "runs in the application's engine but not in this zephost (SpiderMonkey 102): " + what;
    else if (refusal.find(": not available in the application's engine: ") != std::string::npos)
        what = "not available in the application's engine: " + what;
    else if (verdict == Language::refused)
        what = "SyntaxError: " + what;
    else
        what = refusal;
    w.string_code_refusal = what;
    return JS_FALSE;
}

} // namespace

void language_watch_string_code(World::Impl &w, bool on)
{
    JS185_SetStringCodeHook(on ? check_string_code : nullptr, on ? &w : nullptr);
}

} // namespace zhost
