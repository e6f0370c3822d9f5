// Cases: each reported on its own, a failed one leaving the rest to run;
// describe() groups them, skip leaves one out; load() runs a helper file
// of this folder (not a test file itself) in this global.
load("helper.js");
post("the top level runs first\n");
describe("garden", function () {
    test("reads the name", function () {
        assert.strictEqual(new VelaAPI("garden").get("name")[0], "Kitchen Garden");
    });
    test("fails", function () {
        post("printed by the failing case\n");
        assert.strictEqual(twice(2), 5);
    });
    test.skip("later", function () {
        throw new Error("a skipped case never runs");
    });
});
test("runs after a failed case", function () {
    assert.equal(twice(2), 4);
});
test("throws", function () {
    null.x;
});
test("adds a case", function () {
    test("added by a case", function () {});   // runs after the others
});
