// zephost-args: --model zephost_data/tiny.json
// expect-exit: 1
// An exception thrown by an observer callback, while host.set notifies it,
// is reported with its place and message and makes the exit status 1.
var lamp = new VelaAPI(function (v) {
    if (v[1] === 8)
        throw new Error("the callback refuses " + v[1]);
}, "lamp");
lamp.property = "level";
host.set("lamp", "level", 8);
