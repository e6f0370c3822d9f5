// zephost-args: --model zephost_data/tiny.json
// An exception thrown by an observer callback, while host.set notifies it,
// is ignored with a warning line that gives its place and message; the
// script goes on and the exit status stays 0.
var lamp = new VelaAPI(function (v) {
    if (v[1] === 8)
        throw new Error("the callback refuses " + v[1]);
}, "lamp");
lamp.property = "level";
assert(host.set("lamp", "level", 8), true, "the change completes");
done();
