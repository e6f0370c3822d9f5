// zephost-args: --model zephost_data/tiny.json
// A bad host.* call throws an Error that a script can catch: the script
// goes on and the model is unchanged.
var lamp = new VelaAPI("lamp");
var bad = [
    // the call, a part of the message it throws
    [function () { host.set("lamp", "nosuch", 1); }, "nosuch"],
    [function () { host.set("nowhere", "level", 1); }, "nowhere"],
    [function () { host.set("lamp", "level"); }, "no value"],
    [function () { host.set("lamp", "level", "many words"); }, "level"],
    [function () { host.set(1, "level", 2); }, "path"],
    [function () { host.offMain(42); }, "function"],
    [function () { host.insert("lamp", "bulbs", 0, 5); }, "def"],
    [function () { host.remove("lamp", "bulbs", 9); }, "bulbs"],
];
bad.forEach(function (c) {
    var message = null;
    try {
        c[0]();
    } catch (e) {
        message = String(e.message);
    }
    assertTrue(message !== null, "throws: " + c[0]);
    assertTrue(message.indexOf(c[1]) >= 0, "message '" + message + "' names " + c[1]);
});
assert(lamp.get("level"), [3], "the model is unchanged");
assert(lamp.getcount("bulbs"), 2, "the children are unchanged");
done();
