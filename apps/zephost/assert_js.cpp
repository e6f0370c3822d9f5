/*
 * assert_js.cpp -- the global `assert` of a --test run, as script text run
 * in each script's global before its preludes.  It checks as node's assert
 * does and says so in node's words: assert(value, message) and assert.ok,
 * equal / notEqual (==), strictEqual / notStrictEqual (===, NaN equal to
 * itself), deepEqual / notDeepEqual (own enumerable properties, loosely),
 * deepStrictEqual / notDeepStrictEqual (strictly, prototypes too), throws,
 * doesNotThrow, match and fail.  A failed check throws an Error named
 * AssertionError whose file and line are those of the check in the script
 * and whose stack starts at the script's frame, so that the report names
 * the script's line and none of this text.
 */
#include "runner.h"

namespace zephost {

const char *const kAssertFile = "zephost:assert";

// Each check compares first and builds its message only on failure; fail then throws, rethrowing
// as it is an Error passed as message. Strict checks go through sameValue, so NaN equals NaN but 0
// and -0 differ, unlike ===. deepEqualValues takes a pair already in seen as equal, which ends the
// recursion on cyclic objects, so each outer call needs a fresh list. In difference, tail stops
// short of head so that no line counts twice: {a: 1, b: 2} against {a: 1, b: 3} gives head 2 and
// tail 1, leaving one + line and one - line.
const char *const kAssertSource = R"zephostjs(
(function (global) {
    var ownFile = "zephost:assert";
    var hasOwn = Object.prototype.hasOwnProperty;
    var toText = Object.prototype.toString;

    // The frames of the stack that lie outside this text: NAME@FILE:LINE:COLUMN,
    // or NAME@FILE:LINE on an engine without columns (1.8.5).
    function scriptFrames(stack) {
        var frames = String(stack || "").split("\n"), kept = [];
        for (var i = 0; i < frames.length; i++) {
            var place = frames[i].slice(frames[i].lastIndexOf("@") + 1);
            if (frames[i] !== "" && place.indexOf(ownFile + ":") !== 0)
                kept.push(frames[i]);
        }
        return kept;
    }

    // FILE and LINE of a frame's place.
    function placeOf(frame) {
        var m = /^(.*?):(\d+)(:\d+)?$/.exec(frame.slice(frame.lastIndexOf("@") + 1));
        return m ? { file: m[1], line: Number(m[2]) } : { file: "", line: 0 };
    }

    function quote(s) {
        return "'" + s.replace(/\\/g, "\\\\").replace(/'/g, "\\'").replace(/\n/g, "\\n") + "'";
    }

    // A value as node's assertion messages show it: an object or an array
    // with a line per member, indented by its depth.
    function inspect(v, indent, seen) {
        indent = indent || "";
        seen = seen || [];
        if (typeof v === "string")
            return quote(v);
        if (v === 0 && 1 / v < 0)
            return "-0";
        if (typeof v === "function")
            return "[Function" + (v.name ? ": " + v.name : " (anonymous)") + "]";
        if (v === null || typeof v !== "object")
            return String(v);
        var kind = toText.call(v);
        if (kind === "[object Date]")
            return isNaN(v.getTime()) ? "Invalid Date" : v.toISOString();
        if (kind === "[object RegExp]")
            return String(v);
        if (kind === "[object Error]")
            return "[" + String(v) + "]";
        var isArray = Array.isArray(v);
        if (seen.indexOf(v) >= 0)
            return "[Circular]";
        if (seen.length > 10)
            return isArray ? "[Array]" : "[Object]";
        seen.push(v);
        var inner = indent + "  ", parts = [], keys = Object.keys(v);
        for (var i = 0; i < keys.length; i++) {
            var k = keys[i];
            var shown = inspect(v[k], inner, seen);
            var index = isArray && String(Number(k)) === k;
            parts.push(inner + (index ? "" : (/^[A-Za-z_$][\w$]*$/.test(k) ? k : quote(k)) + ": ") + shown);
        }
        seen.pop();
        if (parts.length === 0)
            return isArray ? "[]" : "{}";
        return (isArray ? "[" : "{") + "\n" + parts.join(",\n") + "\n" + indent + (isArray ? "]" : "}");
    }

    // ": TEXT" for a value on one line, ":\n\nTEXT\n" for one on several.
    function after(v) {
        var text = inspect(v);
        return text.indexOf("\n") < 0 ? ": " + text : ":\n\n" + text + "\n";
    }

    // The lines of two values side by side, as node shows a strict difference:
    // the lines they share as they are, the others marked + (actual) and - (expected).
    function difference(title, actual, expected) {
        var a = inspect(actual), b = inspect(expected);
        if (a.indexOf("\n") < 0 && b.indexOf("\n") < 0 && !isObject(actual) && !isObject(expected))
            return title + "\n\n" + a + " !== " + b + "\n";
        var la = a.split("\n"), lb = b.split("\n"), head = 0, tail = 0;
        while (head < la.length && head < lb.length && la[head] === lb[head])
            head++;
        while (tail < la.length - head && tail < lb.length - head &&
               la[la.length - 1 - tail] === lb[lb.length - 1 - tail])
            tail++;
        var lines = [title, "+ actual - expected", ""], i;
        for (i = 0; i < head; i++)
            lines.push("  " + la[i]);
        for (i = head; i < la.length - tail; i++)
            lines.push("+ " + la[i]);
        for (i = head; i < lb.length - tail; i++)
            lines.push("- " + lb[i]);
        for (i = la.length - tail; i < la.length; i++)
            lines.push("  " + la[i]);
        return lines.join("\n");
    }

    // new AssertionError({ message, actual, expected, operator }), as node's;
    // the error's place is the script's line that made it.
    function AssertionError(options) {
        options = options || {};
        var frames = scriptFrames(new Error().stack);
        var at = frames.length > 0 ? placeOf(frames[0]) : { file: "", line: 0 };
        var e = new Error(options.message !== undefined ? String(options.message) : "Failed", at.file, at.line);
        e.__proto__ = AssertionError.prototype;
        e.name = "AssertionError";
        e.code = "ERR_ASSERTION";
        e.actual = options.actual;
        e.expected = options.expected;
        e.operator = options.operator;
        e.generatedMessage = false;
        try {
            e.stack = frames.join("\n") + (frames.length > 0 ? "\n" : "");
        } catch (ignored) {
        }
        return e;
    }
    AssertionError.prototype = Object.create(Error.prototype);
    AssertionError.prototype.constructor = AssertionError;
    AssertionError.prototype.name = "AssertionError";

    // Throws the AssertionError of a failed check: message when the script
    // gave one (an Error given is thrown as it is), else the generated text.
    function fail(message, generated, actual, expected, operator) {
        if (message !== undefined && message !== null && toText.call(message) === "[object Error]")
            throw message;
        var given = message !== undefined;
        var e = new AssertionError({ message: given ? String(message) : generated, actual: actual,
                                     expected: expected, operator: operator });
        e.generatedMessage = !given;
        throw e;
    }

    function isNaNValue(v) {
        return typeof v === "number" && v !== v;
    }

    function sameValue(a, b) {
        return a === b ? a !== 0 || 1 / a === 1 / b : isNaNValue(a) && isNaNValue(b);
    }

    function isObject(v) {
        return v !== null && typeof v === "object" || typeof v === "function";
    }

    // node's deep equality: loose (== on primitives, NaN equal to itself) or
    // strict (SameValue, the same prototype and kind of object).
    function deepEqualValues(a, b, strict, seen) {
        if (strict ? sameValue(a, b) : a === b || a == b && !isObject(a) && !isObject(b))
            return true;
        if (!strict && isNaNValue(a) && isNaNValue(b))
            return true;
        if (!isObject(a) || !isObject(b))
            return false;
        if (toText.call(a) !== toText.call(b))
            return false;
        if (strict && Object.getPrototypeOf(a) !== Object.getPrototypeOf(b))
            return false;
        var kind = toText.call(a);
        if (kind === "[object Date]" && a.getTime() !== b.getTime())
            return false;
        if (kind === "[object RegExp]" && String(a) !== String(b))
            return false;
        if (kind === "[object Error]" && (a.message !== b.message || a.name !== b.name))
            return false;
        if ((kind === "[object Number]" || kind === "[object String]" || kind === "[object Boolean]") &&
            !sameValue(a.valueOf(), b.valueOf()))
            return false;
        for (var i = 0; i < seen.length; i++) {
            if (seen[i][0] === a && seen[i][1] === b)
                return true;
        }
        var ka = Object.keys(a), kb = Object.keys(b);
        if (ka.length !== kb.length)
            return false;
        seen.push([a, b]);
        for (var j = 0; j < ka.length; j++) {
            var k = ka[j];
            if (!hasOwn.call(b, k) || !deepEqualValues(a[k], b[k], strict, seen))
                return false;
        }
        seen.pop();
        return true;
    }

    function assert(value, message) {
        if (arguments.length === 0)
            fail(undefined, "No value argument passed to `assert.ok()`", undefined, true, "==");
        if (!value)
            fail(message, "The expression evaluated to a falsy value: " + inspect(value), value, true, "==");
    }

    assert.ok = assert;

    assert.AssertionError = AssertionError;

    assert.fail = function (message) {
        fail(message, "Failed", undefined, undefined, "fail");
    };

    assert.equal = function (actual, expected, message) {
        if (!(actual == expected || isNaNValue(actual) && isNaNValue(expected)))
            fail(message, inspect(actual) + " == " + inspect(expected), actual, expected, "==");
    };

    assert.notEqual = function (actual, expected, message) {
        if (actual == expected || isNaNValue(actual) && isNaNValue(expected))
            fail(message, inspect(actual) + " != " + inspect(expected), actual, expected, "!=");
    };

    assert.strictEqual = function (actual, expected, message) {
        if (!sameValue(actual, expected))
            fail(message, isObject(actual) && isObject(expected) && deepEqualValues(actual, expected, true, [])
                              ? "Values have same structure but are not reference-equal:\n\n" + inspect(actual) + "\n"
                              : difference("Expected values to be strictly equal:", actual, expected),
                 actual, expected, "strictEqual");
    };

    assert.notStrictEqual = function (actual, expected, message) {
        if (sameValue(actual, expected))
            fail(message, "Expected \"actual\" to be strictly unequal to" + after(expected),
                 actual, expected, "notStrictEqual");
    };

    assert.deepEqual = function (actual, expected, message) {
        if (!deepEqualValues(actual, expected, false, []))
            fail(message, "Expected values to be loosely deep-equal:\n\n" + inspect(actual) +
                 "\n\nshould loosely deep-equal\n\n" + inspect(expected), actual, expected, "deepEqual");
    };

    assert.notDeepEqual = function (actual, expected, message) {
        if (deepEqualValues(actual, expected, false, []))
            fail(message, "Expected values not to be loosely deep-equal:\n\n" + inspect(actual) +
                 "\n\nshould not loosely deep-equal\n\n" + inspect(expected),
                 actual, expected, "notDeepEqual");
    };

    assert.deepStrictEqual = function (actual, expected, message) {
        if (!deepEqualValues(actual, expected, true, []))
            fail(message, difference("Expected values to be strictly deep-equal:", actual, expected),
                 actual, expected, "deepStrictEqual");
    };

    assert.notDeepStrictEqual = function (actual, expected, message) {
        if (deepEqualValues(actual, expected, true, []))
            fail(message, "Expected \"actual\" not to be strictly deep-equal to" + after(expected),
                 actual, expected, "notDeepStrictEqual");
    };

    function argType(name, what, v) {
        var e = new TypeError("The \"" + name + "\" argument must be " + what + ". Received " +
                              (v === null || v === undefined ? String(v)
                                                             : "type " + typeof v + " (" + inspect(v) + ")"));
        e.code = "ERR_INVALID_ARG_TYPE";
        return e;
    }

    function errorName(v) {
        return v !== null && typeof v === "object" && v.constructor && v.constructor.name
                   ? v.constructor.name : typeof v;
    }

    // What is wrong with error for expected, in node's words; "" when it is
    // what expected asks for: a constructor (the error must be an instance),
    // a RegExp (tested on the error's text), a function returning true for a
    // good error, or an object whose properties the error must have (a RegExp
    // property tests a text).
    function mismatch(error, expected) {
        if (toText.call(expected) === "[object RegExp]")
            return expected.test(String(error)) ? ""
                : "The input did not match the regular expression " + String(expected) + ". Input:\n\n" +
                  inspect(String(error)) + "\n";
        if (typeof expected === "function") {
            if (expected.prototype !== undefined && error instanceof expected)
                return "";
            if (expected === Error || Error.prototype.isPrototypeOf(expected.prototype))
                return "The error is expected to be an instance of \"" + expected.name + "\". Received \"" +
                       errorName(error) + "\"\n\nError message:\n\n" +
                       (error !== null && typeof error === "object" ? error.message : String(error));
            var said = expected.call({}, error);
            return said === true ? ""
                : "The " + (expected.name ? "\"" + expected.name + "\" " : "") +
                  "validation function is expected to return \"true\". Received " + inspect(said) +
                  "\n\nCaught error:\n\n" + String(error);
        }
        if (error === null || typeof error !== "object")
            return "The error thrown is not an object: " + inspect(error);
        for (var k in expected) {
            if (!hasOwn.call(expected, k))
                continue;
            var want = expected[k];
            var good = toText.call(want) === "[object RegExp]" && typeof error[k] === "string"
                           ? want.test(error[k])
                           : deepEqualValues(error[k], want, true, []);
            if (!good)
                return difference("Expected values to be strictly deep-equal:", error[k], want);
        }
        return "";
    }

    // Calls fn for throws and doesNotThrow, given (fn, expected, message) or (fn, message).
    function call(fn, expected, message) {
        if (typeof fn !== "function")
            throw argType("fn", "of type function", fn);
        if (typeof expected === "string" && message === undefined) {
            message = expected;
            expected = undefined;
        }
        var got = { thrown: false, expected: expected, message: message };
        try {
            fn();
        } catch (e) {
            got.thrown = true;
            got.error = e;
        }
        return got;
    }

    assert.throws = function (fn, expected, message) {
        var got = call(fn, expected, message);
        expected = got.expected;
        message = got.message;
        if (!got.thrown) {
            var named = typeof expected === "function" && expected.name ? " (" + expected.name + ")" : "";
            fail(undefined, "Missing expected exception" + named + (message !== undefined ? ": " + message : "."),
                 undefined, expected, "throws");
        }
        var wrong = expected === undefined ? "" : mismatch(got.error, expected);
        if (wrong !== "")
            fail(message, wrong, got.error, expected, "throws");
    };

    assert.doesNotThrow = function (fn, expected, message) {
        var got = call(fn, expected, message);
        expected = got.expected;
        message = got.message;
        if (!got.thrown)
            return;
        if (expected !== undefined && mismatch(got.error, expected) !== "")
            throw got.error;   // not the kind the check is about
        var text = got.error !== null && typeof got.error === "object" && "message" in got.error
                       ? got.error.message : String(got.error);
        fail(undefined, "Got unwanted exception" + (message !== undefined ? ": " + message : ".") +
             "\nActual message: \"" + text + "\"", got.error, expected, "doesNotThrow");
    };

    assert.match = function (string, regexp, message) {
        if (toText.call(regexp) !== "[object RegExp]")
            throw argType("regexp", "an instance of RegExp", regexp);
        if (typeof string !== "string" || !regexp.test(string))
            fail(message, typeof string !== "string"
                              ? "The \"string\" argument must be of type string. Received type " +
                                typeof string + " (" + inspect(string) + ")"
                              : "The input did not match the regular expression " + String(regexp) +
                                ". Input:\n\n" + inspect(string) + "\n",
                 string, regexp, "match");
    };

    Object.defineProperty(global, "assert", {
        value: assert, writable: true, configurable: true, enumerable: false
    });
})(this);
)zephostjs";

} // namespace zephost
