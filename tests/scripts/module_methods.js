// The six methods: what get, getstring, set, call, getcount and goto give
// for a reply, for no reply and for a failed request, when they send
// nothing at all, and what they do on a receiver that is not a VelaAPI
// object (one console line each, result 0, no exception).

var api = new VelaAPI("garden");

// what, the call, its result
var rows = [
    ["get of one value is an array", function () { return api.get("temperature"); }, [21.5]],
    ["get of several atoms", function () { return api.get("plants"); }, ["tomato", "basil", 3, 2.5]],
    ["get of an id property", function () { return api.get("favourite"); }, ["id", 3]],
    ["get of a list child", function () { return api.get("beds"); }, ["id", 2, "id", 3]],
    ["getstring quotes a word with a space", function () { return api.getstring("name"); },
     "\"Kitchen Garden\""],
    ["getstring joins several atoms", function () { return api.getstring("plants"); },
     "tomato basil 3 2.5"],
    ["set of one atom gives that value", function () { return api.set("watering", 3); }, 3],
    ["set of several atoms gives the array", function () { return api.set("plants", "a", 2); }, ["a", 2]],
    ["call of one atom", function () { return api.call("ping"); }, "pong"],
    ["a function without a return value", function () { return api.call("reset"); }, 1],
    ["getcount of a list child", function () { return api.getcount("beds"); }, 2],
    ["getcount of a single child", function () { return api.getcount("shed"); }, 1],
    ["getcount of what is no child", function () { return api.getcount("nothing"); }, 0],
    ["goto moves the path side", function () { return api.goto("beds", 1); }, 1],
    ["goto back up", function () { return api.goto("up"); }, 1],
    ["goto nowhere", function () { return api.goto("nowhere"); }, 0],
    ["get of what is not there", function () { return api.get("nothing"); }, 0],
    ["call of what is not there", function () { return api.call("nothing"); }, 0],
    // nothing is sent for these
    ["get without arguments", function () { return api.get(); }, 0],
    ["get of null", function () { return api.get(null); }, 0],
    ["set of an empty array", function () { return api.set([]); }, 0],
    ["getcount without arguments", function () { return api.getcount(); }, 0],
    ["getcount of a number", function () { return api.getcount(5); }, 0],
];
rows.forEach(function (row) {
    assert(row[1](), row[2], row[0]);
});

// The values that set and call changed are what get reads now.
assert(api.get("watering"), [0], "reset set watering back");
assert(api.get("temperature"), [20], "reset set the temperature");

// A receiver without a record: the method's message, 0, nothing sent.
var notapi = {};
["getcount", "goto", "get", "getstring", "set", "call"].forEach(function (name) {
    var method = VelaAPI.prototype[name];
    assert(method.call(notapi, "name"), 0, name + " on a plain object");
    assert(method.call(VelaAPI.prototype, "name"), 0, name + " on the prototype");
    assert(method("name"), 0, name + " called without this");
    assert(method.call(7, "name"), 0, name + " on a number");
});
done();
