// zephost-args: --model zephost_data/tiny.json
// host.set changes a property from outside, as the application would: the
// property's observers hear the new value before host.set returns, the
// observers of other properties hear nothing, and later reads see it.

// One observer per property of the model, each keeping what it heard.
var heard = {};
var observers = {};
["level", "gain", "color", "steps"].forEach(function (prop) {
    heard[prop] = [];
    observers[prop] = new VelaAPI(function (values) { heard[prop].push(values); }, "lamp");
    observers[prop].property = prop;
});
// The callback hears the id of the object first, then the value once observed.
assert(heard.level, [["id", 1], ["level", 3]], "what a new observer hears");

// property, values given to host.set, what its observer hears, what get() reads after
var cases = [
    ["level", [7], ["level", 7], [7]],
    ["gain", [0.25], ["gain", 0.25], [0.25]],
    ["color", ["cold blue"], ["color", "cold blue"], ["cold blue"]],
    ["steps", [4, "five", 6.5], ["steps", 4, "five", 6.5], [4, "five", 6.5]],
];
var reader = new VelaAPI("lamp");
cases.forEach(function (c) {
    var prop = c[0];
    for (var p in heard)
        heard[p] = [];
    host.set.apply(host, ["lamp", prop].concat(c[1]));
    for (var p in heard)
        assert(heard[p], p === prop ? [c[2]] : [], "host.set of " + prop + ": what " + p + "'s observer heard");
    assert(reader.get(prop), c[3], "get(" + prop + ") after host.set");
});

// A change on another object reaches that object's observers only.
var bulb = [];
var b = new VelaAPI(function (v) { bulb.push(v); }, "lamp bulbs 1");
b.property = "watts";
bulb = [];
for (var p in heard)
    heard[p] = [];
host.set("lamp bulbs 1", "watts", 75);
assert(bulb, [["watts", 75]], "the bulb's observer");
assert(heard.level, [], "the lamp's observers hear nothing");
done();
