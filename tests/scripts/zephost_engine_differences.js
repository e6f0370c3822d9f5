// zephost-args: --modern
// What a script sees differently on our layer over SpiderMonkey 102 and on
// SpiderMonkey 1.8.5 itself, the application's engine: one line each, held
// by zephost_engine_differences.out (the layer) and .js185.out (1.8.5).
// Each is a limit of the layer (README, "The world on the real engine").
function show(label, f) {
    var r;
    try {
        r = String(f());
    } catch (e) {
        r = "throws " + e;
    }
    post(label + ": " + r + "\n");
}
function inner(a) { return new Error("here").stack; }
show("a function's text", function () { return function (a, b) { return a + b; }; });
show("an Error's stack", function () { return inner(1).split("\n")[0]; });
show("integer keys in order", function () { return Object.keys({b: 1, 2: 0, a: 2}).join(); });
show("a leading zero", function () { return parseInt("08"); });
show("a bad JSON text", function () { return JSON.parse("{bad"); });
show("recursion 3100 deep", function () { function r(n) { return n ? r(n - 1) : "fine"; } return r(3100); });
show("a function's own names", function () { return Object.getOwnPropertyNames(function () {}).sort().join(); });
show("\\u{41}", function () { return "\u{41}"; });
done();
