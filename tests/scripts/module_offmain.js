// Off the main thread every request is refused with one console line: the
// methods give 0, property reads that need the device leave the engine's
// own value, writes reach nothing; back on the main thread all works.

var api = new VelaAPI("garden");
var methods = host.offMain(function () {
    return [api.get("name"), api.getstring("name"), api.set("watering", 7), api.call("ping"),
            api.getcount("beds"), api.goto("beds", 0)];
});
assert(methods, [0, 0, 0, 0, 0, 0], "the methods off the main thread");

var props = host.offMain(function () {
    return [api.id, api.path, api.unquotedpath, api.type, api.property, api.mode, api.valid];
});
assert(props, [undefined, undefined, undefined, undefined, undefined, 0, 1],
       "property reads off the main thread");

host.offMain(function () {
    api.path = "weather";
    api.property = "name";
    api.id = 5;
});
assert(api.unquotedpath, "garden", "writes off the main thread re-pointed nothing");
assert(api.property, "", "nor set the observed property");
assert(api.get("watering"), [0], "the refused set changed nothing");
assert(api.get("name"), ["Kitchen Garden"], "requests work again on the main thread");
done();
