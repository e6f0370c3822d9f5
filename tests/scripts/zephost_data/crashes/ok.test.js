test("runs", function () {
    post("ok.test.js ran\n");
});
