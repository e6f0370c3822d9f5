/*
 * assert_js.cpp -- the global `assert` of a --test run, as script text run
 * in each script's global before its preludes.  It checks as node's assert
 * does: assert(value, message), assert.equal (==), assert.deepEqual (loose,
 * own enumerable properties), assert.throws(fn, expected, message).  A failed
 * check throws an Error named AssertionError whose file and line are those
 * of the check in the script, so that the report names the script's line.
 */
#include "runner.h"

namespace zephost {

const char* const kAssertFile = "zephost:assert";

const char* const kAssertSource = R"zephostjs(
(function (global) {
    var ownFile = "zephost:assert";

    // The script's place of the check: the first stack frame outside this
    // text.  A frame is NAME@FILE:LINE:COLUMN, or NAME@FILE:LINE on an engine
    // without columns (1.8.5), which this function's own frame tells.
    function callerPlace() {
        var frames = String(new Error().stack || "").split("\n");
        var columns = null;
        for (var i = 0; i < frames.length; i++) {
            var place = frames[i].slice(frames[i].indexOf("@") + 1);
            if (place.indexOf(ownFile + ":") === 0) {
                if (columns === null)
                    columns = /^\d+:\d+$/.test(place.slice(ownFile.length + 1));
                continue;
            }
            var m = (columns ? /^(.*):(\d+):\d+$/ : /^(.*):(\d+)$/).exec(place);
            if (m)
                return { file: m[1], line: Number(m[2]) };
        }
        return { file: "", line: 0 };
    }

    function inspect(v) {
        if (typeof v === "string")
            return JSON.stringify(v);
        if (typeof v === "function")
            return "[Function" + (v.name ? ": " + v.name : "") + "]";
        if (v !== null && typeof v === "object") {
            try {
                var text = JSON.stringify(v);
                if (text !== undefined)
                    return text;
            } catch (e) {
            }
            return String(v);
        }
        if (v === 0 && 1 / v < 0)
            return "-0";
        return String(v);
    }

    function fail(message, actual, expected, operator) {
        var at = callerPlace();
        var e = new Error(message, at.file, at.line);
        e.name = "AssertionError";
        e.actual = actual;
        e.expected = expected;
        e.operator = operator;
        throw e;
    }

    function isNaNValue(v) {
        return typeof v === "number" && v !== v;
    }

    function looseDeepEqual(a, b, seen) {
        if (a === b || a == b && (a === null || typeof a !== "object") && (b === null || typeof b !== "object"))
            return true;
        if (isNaNValue(a) && isNaNValue(b))
            return true;
        if (a === null || b === null || typeof a !== "object" || typeof b !== "object")
            return false;
        if (Object.prototype.toString.call(a) !== Object.prototype.toString.call(b))
            return false;
        if (a instanceof Date)
            return a.getTime() === b.getTime();
        if (a instanceof RegExp)
            return String(a) === String(b);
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
            if (!Object.prototype.hasOwnProperty.call(b, k) || !looseDeepEqual(a[k], b[k], seen))
                return false;
        }
        seen.pop();
        return true;
    }

    function assert(value, message) {
        if (!value)
            fail(message !== undefined ? String(message)
                                       : "The expression evaluated to a falsy value: " + inspect(value),
                 value, true, "==");
    }

    assert.ok = assert;

    assert.equal = function (actual, expected, message) {
        if (!(actual == expected || isNaNValue(actual) && isNaNValue(expected)))
            fail(message !== undefined ? String(message) : inspect(actual) + " == " + inspect(expected),
                 actual, expected, "==");
    };

    assert.deepEqual = function (actual, expected, message) {
        if (!looseDeepEqual(actual, expected, []))
            fail(message !== undefined ? String(message)
                                       : "Expected values to be loosely deep-equal: " + inspect(actual) +
                                         " should loosely deep-equal " + inspect(expected),
                 actual, expected, "deepEqual");
    };

    // expected: a constructor (the error must be an instance), a RegExp (tested
    // on the error's text), a function returning true for a good error, or an
    // object whose properties the error must have.
    assert.throws = function (fn, expected, message) {
        if (typeof fn !== "function")
            throw new TypeError("assert.throws: the first argument must be a function");
        if (typeof expected === "string" && message === undefined) {
            message = expected;
            expected = undefined;
        }
        var thrown = false, error;
        try {
            fn();
        } catch (e) {
            thrown = true;
            error = e;
        }
        if (!thrown)
            fail("Missing expected exception" + (message !== undefined ? ": " + message : "."),
                 undefined, expected, "throws");
        if (expected === undefined)
            return;
        var good;
        if (expected instanceof RegExp)
            good = expected.test(String(error));
        else if (typeof expected === "function" && expected.prototype !== undefined &&
                 error instanceof expected)
            good = true;
        else if (typeof expected === "function" && (expected === Error || Error.prototype.isPrototypeOf(expected.prototype)))
            good = false;
        else if (typeof expected === "function")
            good = expected.call({}, error) === true;
        else {
            good = error !== null && typeof error === "object";
            for (var k in expected) {
                if (good && Object.prototype.hasOwnProperty.call(expected, k))
                    good = expected[k] instanceof RegExp && typeof error[k] === "string"
                               ? expected[k].test(error[k])
                               : looseDeepEqual(error[k], expected[k], []);
            }
        }
        if (!good)
            fail(message !== undefined ? String(message)
                                       : "The error thrown does not match: " + inspect(String(error)),
                 error, expected, "throws");
    };

    Object.defineProperty(global, "assert", {
        value: assert, writable: true, configurable: true, enumerable: false
    });
})(this);
)zephostjs";

}  // namespace zephost
