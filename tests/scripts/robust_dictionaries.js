// Dictionaries as deep as the limit (256 levels) and as large as 100 000
// keys go through Dict.parse, Dict.stringify, a set and a notification whole;
// one level deeper is refused at every door with the place and the reason.

function nested(levels) {
    return new Array(levels + 1).join('{"a":') + '1' + new Array(levels + 1).join('}');
}
function nestedObject(levels) {
    var o = 1;
    for (var i = 0; i < levels; i++) o = {a: o};
    return o;
}
function place(levels) { return new Array(levels + 1).join('.a').slice(1); }

// Dict.parse and Dict.stringify: 256 levels round trip, 257 and 70 000 are refused.
var d = new Dict("robust");
assert(d.parse(nested(256)).stringify() === nested(256), true, "256 levels round trip");
[257, 70000].forEach(function (levels) {
    d.parse('{"kept":1}');
    var message = "no error";
    try { d.parse(nested(levels)); } catch (e) { message = e.message; }
    assert(message, "Dict.parse: not the JSON text of an object (" + place(256) + ": nested deeper than 256 levels)",
           levels + " levels");
    assert(d.stringify(), '{"kept":1}', "a refused text leaves the contents of " + levels);
});

// A set of a dict value through the device, and its notification.
var heard = [];
var api = new VelaAPI(function (a) { heard.push(a); }, "garden");
api.property = "settings";
heard = [];
assert(api.set("settings", nestedObject(256)) === nested(256), true, "a set of 256 levels replies with them");
assert(JSON.stringify(heard[0][1]) === nested(256), true, "and the observer hears them");
heard = [];
assert(api.set("settings", nestedObject(257)), 0, "a set of 257 levels is refused");
assert(heard.length, 0, "and nobody hears of it");

// 100 000 keys, in and out.
var parts = [];
for (var i = 0; i < 100000; i++) parts.push('"k' + i + '":' + i);
var text = '{' + parts.join(',') + '}';
assert(d.parse(text).stringify() === text, true, "100 000 keys round trip");
var big = JSON.parse(text);
api.set("settings", big);
assert(Object.keys(heard[0][1]).length, 100000, "a notification of 100 000 keys");
assert(heard[0][1].k99999, 99999, "the last key heard");
done();
