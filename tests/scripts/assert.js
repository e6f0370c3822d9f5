// assert.js -- the checks every script test uses; the script tests load it with
// --prelude before the test's own script.
//
//     assert(api.get("temperature"), ["temperature", 21.5], "read a float");
//     done();                                   // posts the "OK" line
//
// A failed check posts the place of the check, what it got and what it
// wanted, then throws, so the script stops with an uncaught error (exit
// status 1).

// describe(v) -> text naming v's type and value: 'number -0', 'string "a"'.
function describe(v) {
    if (v === undefined)
        return "undefined";
    if (v === null)
        return "null";
    if (typeof v === "number")
        return "number " + (v === 0 && 1 / v < 0 ? "-0" : String(v));
    if (typeof v === "function")
        return "function " + (v.name || "(anonymous)");
    var json;
    try {
        json = JSON.stringify(v);
    } catch (e) {
        json = "<" + e + ">";
    }
    if (json === undefined)
        json = String(v);
    if (Array.isArray(v))
        return "array " + json;
    return typeof v + " " + json;
}

// same(a, b) -> true when a and b have the same type and the same JSON text.
// Numbers compare as SameValue does, so NaN equals NaN and -0 is not 0.
function same(a, b) {
    if (typeof a !== typeof b)
        return false;
    if (typeof a === "number")
        return a === b ? a !== 0 || 1 / a === 1 / b : a !== a && b !== b;
    if (a === null || b === null)
        return a === b;
    if (typeof a === "object" && Array.isArray(a) !== Array.isArray(b))
        return false;
    if (typeof a === "function")
        return a === b;
    return JSON.stringify(a) === JSON.stringify(b);
}

// The file and line of the check that failed: the first stack frame outside
// this file.  A frame is NAME@FILE:LINE:COLUMN, or NAME@FILE:LINE on an
// engine without columns (1.8.5), which this function's own frame tells.
function place() {
    var frames = String(new Error().stack || "").split("\n");
    var columns = null;
    for (var i = 0; i < frames.length; i++) {
        var where = frames[i].slice(frames[i].indexOf("@") + 1);
        if (columns === null)
            columns = /:\d+:\d+$/.test(where);
        var m = (columns ? /^(.*):(\d+):\d+$/ : /^(.*):(\d+)$/).exec(where);
        if (m && !/(^|\/)assert\.js$/.test(m[1]))
            return m[1] + ":" + m[2] + ": ";
    }
    return "";
}

function fail(text) {
    text = place() + text;
    post("FAIL: " + text + "\n");
    throw new Error(text);
}

// assert(actual, expected, message): actual must equal expected in type and JSON text.
function assert(actual, expected, message) {
    if (!same(actual, expected))
        fail((message || "assert") + ": got " + describe(actual) + ", wanted " + describe(expected));
}

// assertTrue(cond, message): cond must be truthy.
function assertTrue(cond, message) {
    if (!cond)
        fail((message || "assertTrue") + ": got " + describe(cond));
}

// done(): the test reached its end; posts the "OK" line that plain runs of the tests must end with.
function done() {
    post("OK\n");
}
