// Passes: every assert form with a value that holds, and each form's failure caught.
var garden = new VelaAPI("garden");
assert(garden.valid, "the garden is served");
assert.ok(1);
assert.deepEqual(garden.get("name"), ["Kitchen Garden"]);
assert.equal(1, "1");
assert.equal(NaN, NaN);
assert.deepEqual({ a: [1, 2], b: { c: null } }, { b: { c: null }, a: [1, "2"] });
assert.deepEqual(new Date(5), new Date(5));
assert.throws(function () { null.x; }, TypeError);
assert.throws(function () { throw new Error("boom"); }, /boom/);
assert.throws(function () { throw new Error("boom"); }, { message: "boom" });
assert.throws(function () { throw 3; }, function (e) { return e === 3; });
var failures = [
    [function () { assert(0); }, /falsy/],
    [function () { assert(false, "told why"); }, /^AssertionError: told why$/],
    [function () { assert.equal(1, 2); }, /^AssertionError: 1 == 2$/],
    [function () { assert.deepEqual({ a: 1 }, { a: 1, b: 2 }); }, /deep-equal/],
    [function () { assert.deepEqual([1, 2], { 0: 1, 1: 2 }); }, /deep-equal/],
    [function () { assert.throws(function () {}); }, /Missing expected exception/],
    [function () { assert.throws(function () { throw new Error("x"); }, TypeError); }, /expected to be an instance/],
];
for (var i = 0; i < failures.length; i++)
    assert.throws(failures[i][0], failures[i][1]);
post("pass.js ran to its end\n");
