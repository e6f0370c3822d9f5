/*
 * cases_js.cpp -- the globals test, it and describe of a --test run, as
 * script text run in each script's global after `assert`, in the
 * application's language (ES5, no Promise), so that it runs on either engine.
 *
 *     test("reads", function () { assert.equal(api.get("x")[0], 1); });
 *     describe("garden", function () { it.skip("later", function () {}); });
 *     test("one", { only: true }, function () { ... });
 *
 * While the script's top level runs, test() and it() only take the case
 * down, and describe() calls its function at once to take down what it
 * holds (names joined with " > "); a case that calls test() adds a case
 * that runs after the others.  Then the runner runs the cases one by
 * one, each in a watched run of its own, through the hidden global
 * __zephostCases: count() ("N", or "N+" when test() was called), name(i), run(i).  run(i) gives "pass", "skip\n
 * REASON" or "KIND\nMESSAGE\nFILE:LINE\nFRAME..." (KIND assertion or
 * error; MESSAGE with \\ and line ends escaped; the frames those of the
 * script, none of this text's or assert's).  When a case or a describe()
 * has only, the cases outside every only are skipped; a --test-name-pattern
 * (pattern(source)) drops the cases whose full name it does not match.
 */
#include "runner.h"

namespace zephost {

const char *const kCasesFile = "zephost:test";

const char *const kCasesSource = R"zephostjs(
(function (global) {
    var ownFiles = ["zephost:test:", "zephost:assert:"];
    var cases = [], groups = [], declared = false, anyOnly = false, pattern = null;
    var toText = Object.prototype.toString;

    // node's (name, options, fn), (name, fn), (options, fn) and (fn).
    function parts(name, options, fn) {
        if (typeof name === "function") {
            fn = name;
            name = undefined;
            options = {};
        } else if (name !== null && typeof name === "object") {
            fn = options;
            options = name;
            name = undefined;
        } else if (typeof options === "function") {
            fn = options;
            options = {};
        }
        if (options === undefined || options === null)
            options = {};
        if (name === undefined)
            name = typeof fn === "function" && fn.name ? fn.name : "<anonymous>";
        return { name: String(name), options: options, fn: fn };
    }

    function inGroups(key) {
        for (var i = groups.length - 1; i >= 0; i--) {
            if (groups[i][key])
                return groups[i][key];
        }
        return false;
    }

    function fullName(name) {
        var names = [];
        for (var i = 0; i < groups.length; i++)
            names.push(groups[i].name);
        names.push(name);
        return names.join(" > ");
    }

    function takeCase(mode, name, options, fn) {
        var p = parts(name, options, fn);
        var skip = mode === "skip" ? true : p.options.skip || p.options.todo || inGroups("skip");
        var only = mode === "only" || !!p.options.only || !!inGroups("only");
        var full = fullName(p.name);
        declared = true;
        if (pattern !== null && !pattern.test(full))
            return;
        anyOnly = anyOnly || only;
        cases.push({ name: full, fn: p.fn, skip: skip, only: only });
    }

    function takeGroup(mode, name, options, fn) {
        var p = parts(name, options, fn);
        groups.push({ name: p.name, skip: mode === "skip" || p.options.skip || p.options.todo,
                      only: mode === "only" || !!p.options.only });
        try {
            if (typeof p.fn === "function")
                p.fn.call(global);
        } finally {
            groups.pop();
        }
    }

    function entry(take) {
        var f = function (name, options, fn) { take("", name, options, fn); };
        f.skip = function (name, options, fn) { take("skip", name, options, fn); };
        f.only = function (name, options, fn) { take("only", name, options, fn); };
        f.todo = f.skip;
        return f;
    }

    function escaped(text) {
        return String(text).replace(/\\/g, "\\\\").replace(/\r/g, "\\r").replace(/\n/g, "\\n");
    }

    // The script's frames of a stack, the runner's and assert's dropped.
    function frames(stack) {
        var lines = String(stack || "").split("\n"), kept = [];
        for (var i = 0; i < lines.length; i++) {
            var place = lines[i].slice(lines[i].lastIndexOf("@") + 1);
            if (lines[i] !== "" && place.indexOf(ownFiles[0]) !== 0 && place.indexOf(ownFiles[1]) !== 0)
                kept.push(lines[i]);
        }
        return kept;
    }

    function outcome(e) {
        var isError = e !== null && typeof e === "object" && toText.call(e) === "[object Error]";
        var kind = isError && e.name === "AssertionError" ? "assertion" : "error";
        var message = isError ? (kind === "assertion" ? e.message : String(e)) : "uncaught exception: " + String(e);
        var place = isError && e.fileName ? e.fileName + ":" + e.lineNumber : "";
        var stack = isError ? frames(e.stack) : [];
        return kind + "\n" + escaped(message) + "\n" + place + (stack.length ? "\n" + stack.join("\n") : "");
    }

    var runner = {
        pattern: function (source) { pattern = new RegExp(source); },
        // The cases to run, and "+" when test() was called at all (all of them may be filtered out).
        count: function () { return cases.length + (declared ? "+" : ""); },
        name: function (i) { return cases[i].name; },
        run: function (i) {
            var c = cases[i];
            if (c.skip)
                return "skip\n" + (typeof c.skip === "string" ? escaped(c.skip) : "");
            if (anyOnly && !c.only)
                return "skip\n'only' option not set";
            if (typeof c.fn !== "function")
                return "pass";   // node's test without a function: a passing placeholder
            try {
                c.fn.call(global);
            } catch (e) {
                return outcome(e);
            }
            return "pass";
        }
    };

    var names = { test: entry(takeCase), it: entry(takeCase), describe: entry(takeGroup) };
    names.__zephostCases = runner;
    for (var k in names)
        Object.defineProperty(global, k, { value: names[k], writable: true, configurable: true, enumerable: false });
})(this);
)zephostjs";

} // namespace zephost
