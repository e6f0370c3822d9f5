// zephost-args: --strict --modern --model zephost_data/tiny.json
// expect-exit: 1
// engines: mozjs102
// With --strict, an ignored exception fails the run: here an argument
// without text (a symbol, so --modern, and SpiderMonkey 102 only) that sends
// nothing; a throwing callback.
// Each still gives its warning line, and the script still runs to its end.
var lamp = new VelaAPI(function (v) {
    if (v[1] === 9)
        throw new TypeError("nine is too bright");
}, "lamp");
lamp.property = "level";
assert(lamp.get(Symbol("level")), 0, "no text: nothing sent");
host.set("lamp", "level", 9);
post("reached the end\n");
