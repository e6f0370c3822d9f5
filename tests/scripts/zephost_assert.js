// The shared assert() that every script test relies on: it passes equal
// values and throws on every kind of difference that JSON text alone hides.
function throws(actual, expected) {
    try {
        assert(actual, expected, "probe");
    } catch (e) {
        return true;
    }
    return false;
}

// actual, expected, whether assert must throw
var cases = [
    [1, 1, false],
    ["a", "a", false],
    [[1, [2, "x"]], [1, [2, "x"]], false],
    [{a: 1}, {a: 1}, false],
    [NaN, NaN, false],
    [null, null, false],
    [undefined, undefined, false],
    [1, "1", true],            // same JSON text, another type
    [-0, 0, true],
    [0, -0, true],
    [NaN, null, true],         // both stringify to null
    [null, {}, true],
    [[], {}, true],
    [[1, 2], [2, 1], true],
    [{a: 1}, {a: 2}, true],
    [undefined, null, true],
    ["", 0, true],
];
cases.forEach(function (c, i) {
    if (throws(c[0], c[1]) !== c[2])
        throw new Error("case " + i + ": assert(" + describe(c[0]) + ", " + describe(c[1]) +
                        ") should " + (c[2] ? "" : "not ") + "throw");
});

var thrown = false;
try {
    assertTrue(0, "zero is false");
} catch (e) {
    thrown = e.message.indexOf("zephost_assert.js:") >= 0 && e.message.indexOf("zero is false") >= 0;
}
if (!thrown)
    throw new Error("assertTrue(0) should throw, naming the place and the message");
assertTrue(1, "one is true");
done();
