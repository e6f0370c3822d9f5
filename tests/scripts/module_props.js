// The twelve properties: what each reads with a device, what writes do,
// which writes the engine refuses before the setter, and what each reads
// without a device (lost for good) and once the patcher has gone.

var heard = [];
var api = new VelaAPI(function (a) { heard.push(a); }, "garden");
var p = patcher;
assert(heard, [["id", 1]], "pointing at the path brought its id");
heard = [];

// what each property reads with a device
var reads = [
    ["id", "1"],
    ["path", "garden"],
    ["unquotedpath", "garden"],
    ["children", ["beds", "shed"]],
    ["mode", 0],
    ["type", "Garden"],
    ["property", ""],
    ["proptype", ""],
    ["valid", 1],
];
reads.forEach(function (r) {
    assert(api[r[0]], r[1], "read " + r[0] + " with a device");
});
assertTrue(api.patcher === p, "patcher is the script's Patcher");
assert(typeof api.info, "string", "info reads the object's description");
assertTrue(api.info.length > 0, "info is not empty");

// mode: integers set 0 or 1, other values change nothing
var modes = [[5, 1], [0, 0], [-1, 1], [true, 1], [2.5, 1], ["0", 1], [0, 0], [false, 0]];
modes.forEach(function (m) {
    api.mode = m[0];
    assert(api.mode, m[1], "mode after writing " + JSON.stringify(m[0]));
});

// property: the observed property; the device sends its value at once
api.property = "temperature";
assert(api.property, "temperature", "property after writing it");
assert(api.proptype, "float", "proptype of the observed property");
assert(heard, [["temperature", 21.5]], "the first value of the observed property");
api.property = null;
assert(api.property, "temperature", "a null property sends nothing");

// id and path re-point the instance; values that are no id do nothing
api.id = 4;
assert(api.path, "\"garden shed\"", "path after writing id 4, quoted for its space");
assert(api.unquotedpath, "garden shed", "unquotedpath after writing id 4");
assert(api.id, "4", "id after writing 4");
api.id = true;
api.id = 2.5;
api.id = "1";
assert(api.id, "4", "id after writing values that are no integer");
api.path = "garden beds 0";
assert(api.get("crop"), ["tomato"], "after writing path");
api.unquotedpath = ["garden", "beds", 1];
assert(api.get("crop"), ["basil"], "after writing unquotedpath as an array");
api.path = null;
assert(api.unquotedpath, "garden beds 1", "a null path sends nothing");

// Writes to the read-only properties never reach the setter: the engine
// refuses them, silently here and with a TypeError in strict code.
["children", "type", "info", "proptype", "patcher", "valid"].forEach(function (name) {
    var before = api[name];
    api[name] = "changed";
    assert(api[name], before, "writing " + name + " changes nothing");
    var threw = false;
    try {
        (function () { "use strict"; api[name] = "changed"; })();
    } catch (e) {
        threw = e instanceof TypeError;
    }
    assertTrue(threw, "a strict write of " + name + " throws a TypeError");
});

// Script-added properties and the methods pass both hooks unchanged.
api.extra = "mine";
assert(api.extra, "mine", "a property the script added");
assert(typeof api.get, "function", "a method read through the hook");

// The patcher goes: patcher reads null, the device link stays.
host.freePatcher();
assert(api.patcher, null, "patcher once the patcher has gone");
assert(api.valid, 1, "still valid without the patcher");

// The device goes: every property reads its default, writes do nothing.
api.mode = 1;
host.removeDevice();
var fresh = new VelaAPI("garden");
var defaults = [
    ["id", 0], ["path", ""], ["unquotedpath", ""], ["mode", 0], ["type", ""], ["info", ""],
    ["property", ""], ["proptype", ""], ["valid", 0],
];
assertTrue(fresh.patcher === p, "an object made later still takes the global's Patcher");
[["after the device went", api], ["made without a device", fresh]].forEach(function (c) {
    defaults.forEach(function (d) {
        assert(c[1][d[0]], d[1], "read " + d[0] + " " + c[0]);
    });
    assert(c[1].children, undefined, "children " + c[0] + " reads the engine's own value");
    c[1].mode = 1;
    assert(c[1].mode, 0, "mode " + c[0] + " after writing 1");
    c[1].children = 5;
    assert(c[1].children, undefined, "children " + c[0] + " after a refused write");
    assert(c[1].get("name"), 0, "get " + c[0]);
});
done();
