// only: the cases outside every only are skipped.
test("not marked", function () {
    throw new Error("a case outside only never runs");
});
test.only("marked", function () {});
describe.only("marked group", function () {
    it("inside", function () {});
});
