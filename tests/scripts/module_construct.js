// new VelaAPI(...) takes, in this order and each optional, a Patcher, a
// mode, a callback and a path or id; nulls are skipped before each step.
// The trace shows the one request each construction makes (a path or an
// id), the path notifications that follow, and each object's five
// teardown requests when the collection below finalizes it.

var heard = [];
function f(a) { heard.push(a); }
var p = patcher;

// what, the object, mode, its callback (or null), what f heard meanwhile
var rows = [
    ["no arguments", function () { return new VelaAPI(); }, 0, null, []],
    ["null, then a callback", function () { return new VelaAPI(null, f); }, 0, f, []],
    ["a callback and a path with a space", function () { return new VelaAPI(f, "a b"); }, 0, f, [["id", 0]]],
    ["mode, callback, id", function () { return new VelaAPI(1, f, "id 3"); }, 1, f, [["id", 3]]],
    ["patcher, mode, callback, three words",
     function () { return new VelaAPI(p, 0, f, "garden", "beds", 0); }, 0, f, [["id", 2]]],
    ["two words that make an id", function () { return new VelaAPI("id", 4); }, 0, null, []],
    ["id 0 is a path", function () { return new VelaAPI("id 0"); }, 0, null, []],
    ["a mode after the callback is a path", function () { return new VelaAPI(f, 1); }, 0, f, [["id", 0]]],
    ["a negative mode", function () { return new VelaAPI(-2); }, 1, null, []],
    ["true is a path", function () { return new VelaAPI(true); }, 0, null, []],
    ["undefined is a path", function () { return new VelaAPI(undefined); }, 0, null, []],
    ["all null", function () { return new VelaAPI(null, null, null); }, 0, null, []],
    ["nulls between the steps", function () { return new VelaAPI(null, 1, null, f, null, "weather"); },
     1, f, [["id", 5]]],
    ["words after the id are ignored", function () { return new VelaAPI("id 5 6"); }, 0, null, []],
    ["ID in capitals is a path", function () { return new VelaAPI("ID 5"); }, 0, null, []],
    ["an id without a number is a path", function () { return new VelaAPI("id x"); }, 0, null, []],
    ["an id past 32 bits is a path",
     function () { return new VelaAPI("id 4294967299"); }, 0, null, []],
];

rows.forEach(function (row) {
    heard = [];
    var api = row[1]();
    assertTrue(api instanceof VelaAPI, row[0] + ": an object of the class");
    assert(api.valid, 1, row[0] + ": found the device");
    assert(api.mode, row[2], row[0] + ": mode");
    assert(api.cb_private === undefined ? null : api.cb_private, row[3], row[0] + ": callback");
    assertTrue(api.patcher === p, row[0] + ": the script's patcher");
    assert(heard, row[4], row[0] + ": what the callback heard");
    api = null;
    host.gc();
});

// The stored callback is read-only on its object; without one, cb_private
// stays writable and a function stored later is the callback.
var g = function () {};
var withcb = new VelaAPI(f);
withcb.cb_private = g;
assertTrue(withcb.cb_private === f, "a stored callback cannot be replaced");
assertTrue(Object.keys(withcb).indexOf("cb_private") < 0, "cb_private is not enumerable");
var without = new VelaAPI();
without.cb_private = g;
assertTrue(without.cb_private === g, "cb_private is writable without a callback");
withcb = null;
host.gc();
without = null;
host.gc();

assert(VelaAPI.length, 0, "the constructor's length");
assert(VelaAPI.prototype.get.length, 1, "a method's length");
done();
