// node's assert as ES5 users type it: each check passes on a value that holds
// and, on one that does not, throws an AssertionError with node's message.
// The same file runs under node --test (the words are node's own).
if (typeof require === "function") {
    var test = require("node:test"), assert = require("node:assert");
}

function message(fn) {
    try {
        fn();
    } catch (e) {
        return e.name + ": " + e.message;
    }
    return "no exception";
}

// [what, the check that holds, the check that fails, node's message]
var CHECKS = [
    ["ok", function () { assert.ok(1); }, function () { assert.ok(0, "told why"); }, "AssertionError: told why"],
    ["equal", function () { assert.equal(1, "1"); }, function () { assert.equal(1, 2); }, "AssertionError: 1 == 2"],
    ["equal of texts", function () { assert.equal(NaN, NaN); }, function () { assert.equal("a", "b"); },
     "AssertionError: 'a' == 'b'"],
    ["notEqual", function () { assert.notEqual(1, 2); }, function () { assert.notEqual(1, "1"); },
     "AssertionError: 1 != '1'"],
    ["strictEqual", function () { assert.strictEqual(NaN, NaN); }, function () { assert.strictEqual(1, 2); },
     "AssertionError: Expected values to be strictly equal:\n\n1 !== 2\n"],
    ["notStrictEqual", function () { assert.notStrictEqual(1, "1"); }, function () { assert.notStrictEqual(1, 1); },
     "AssertionError: Expected \"actual\" to be strictly unequal to: 1"],
    ["deepEqual", function () { assert.deepEqual({ a: [1, 2] }, { a: [1, "2"] }); },
     function () { assert.deepEqual({ a: 1 }, { a: 1, b: 2 }); },
     "AssertionError: Expected values to be loosely deep-equal:\n\n{\n  a: 1\n}\n\nshould loosely deep-equal\n\n" +
     "{\n  a: 1,\n  b: 2\n}"],
    ["notDeepEqual", function () { assert.notDeepEqual([1], [2]); }, function () { assert.notDeepEqual([1], ["1"]); },
     "AssertionError: Expected values not to be loosely deep-equal:\n\n[\n  1\n]\n\nshould not loosely deep-equal\n\n" +
     "[\n  '1'\n]"],
    ["deepStrictEqual", function () { assert.deepStrictEqual({ a: [1, { b: null }] }, { a: [1, { b: null }] }); },
     function () { assert.deepStrictEqual([1], ["1"]); },
     "AssertionError: Expected values to be strictly deep-equal:\n+ actual - expected\n\n  [\n+   1\n-   '1'\n  ]"],
    ["notDeepStrictEqual", function () { assert.notDeepStrictEqual([1], ["1"]); },
     function () { assert.notDeepStrictEqual({ a: 1 }, { a: 1 }); },
     "AssertionError: Expected \"actual\" not to be strictly deep-equal to:\n\n{\n  a: 1\n}\n"],
    ["throws", function () { assert.throws(function () { null.x; }, TypeError); },
     function () { assert.throws(function () {}); }, "AssertionError: Missing expected exception."],
    ["throws of a kind", function () { assert.throws(function () { throw new Error("boom"); }, /boom/); },
     function () { assert.throws(function () {}, TypeError); },
     "AssertionError: Missing expected exception (TypeError)."],
    ["throws of another kind", function () { assert.throws(function () { throw new Error("b"); }, { message: "b" }); },
     function () { assert.throws(function () { throw new Error("x"); }, TypeError); },
     "AssertionError: The error is expected to be an instance of \"TypeError\". Received \"Error\"\n\nError message:\n\nx"],
    ["doesNotThrow", function () { assert.doesNotThrow(function () {}); },
     function () { assert.doesNotThrow(function () { throw new Error("boom"); }); },
     "AssertionError: Got unwanted exception.\nActual message: \"boom\""],
    ["match", function () { assert.match("abc", /b/); }, function () { assert.match("xyz", /b/); },
     "AssertionError: The input did not match the regular expression /b/. Input:\n\n'xyz'\n"],
    ["fail", function () {}, function () { assert.fail(); }, "AssertionError: Failed"],
    ["fail with a message", function () {}, function () { assert.fail("boom"); }, "AssertionError: boom"],
];

CHECKS.forEach(function (c) {
    test(c[0], function () {
        c[1]();
        var got = message(c[2]);
        assert.strictEqual(got, c[3]);
    });
});

test("deepStrictEqual tells 1 from '1', -0 from 0 and prototypes apart", function () {
    assert.throws(function () { assert.deepStrictEqual({ a: 1 }, { a: "1" }); }, assert.AssertionError);
    assert.throws(function () { assert.deepStrictEqual([-0], [0]); }, assert.AssertionError);
    assert.throws(function () { assert.deepStrictEqual(Object.create(null), {}); }, assert.AssertionError);
    assert.deepEqual([-0], [0]);
});

test("a failed check names the line of the check and its stack starts there", function () {
    var e;
    try {
        assert.strictEqual(1, 2);
    } catch (caught) {
        e = caught;
    }
    assert.strictEqual(e.code, "ERR_ASSERTION");
    assert.strictEqual(e.actual, 1);
    assert.strictEqual(e.expected, 2);
    assert.strictEqual(e.operator, "strictEqual");
    // The first frame (node's stack starts with the message).
    var first = String(e.stack).split("\n").filter(function (l) { return /^\s+at |@/.test(l); })[0];
    assert.ok(first.indexOf("assert_messages.test.js:") >= 0, first);
});
