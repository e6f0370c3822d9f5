// Each notification kind reaches the callback as one array, with the
// observed property's text first: values for int, float, list and string
// notifications, "id" and the number for ids, the output token and words
// for function output, and [property, object] for a dictionary.

var heard = [];
function keep(a) { heard.push(a); }

// The first value, sent as soon as a property is observed.
var first = [
    ["temperature", ["temperature", 21.5]],
    ["plants", ["plants", "tomato", "basil", 3, 2.5]],
    ["favourite", ["favourite", "id", 3]],
];
var api = new VelaAPI(keep, "garden");
first.forEach(function (f) {
    heard = [];
    api.property = f[0];
    assert(heard, [f[1]], "the first value of " + f[0]);
});

// notification, property, values host.set writes, the array the callback gets
var rows = [
    ["obs_int_val", "watering", [5], ["watering", 5]],
    ["obs_float_val", "temperature", [25.5], ["temperature", 25.5]],
    ["obs_list_val", "plants", ["a", 1, 2.5], ["plants", "a", 1, 2.5]],
    ["obs_string_val", "name", ["a b"], ["name", "a b"]],
    ["obs_string_val keeps the text whole", "name", ["1 2 x"], ["name", "1 2 x"]],
    ["obs_string_val escapes commas and semicolons", "name", ["a,b;c"], ["name", "a\\,b\\;c"]],
    ["obs_string_val of the empty string", "name", [""], ["name", ""]],
    ["obs_id_val", "favourite", [2], ["favourite", "id", 2]],
    ["obs_dict_val", "settings", [{"mode": "manual", "hours": [7]}],
     ["settings", {"mode": "manual", "hours": [7]}]],
];
rows.forEach(function (row) {
    var got = [];
    var api = new VelaAPI(function (a) { got.push(a); }, "garden");
    api.property = row[1];
    got = [];
    host.set.apply(host, ["garden", row[1]].concat(row[2]));
    assert(got, [row[3]], row[0]);
});
host.gc();

// Function output: the first token after the property's text, then the rest.
api.property = "temperature";
heard = [];
assert(api.call("ping"), "pong", "call with output");
assert(heard, [["temperature", "out", 1, 2]], "the output of ping");

// Without an observed property the property's text is the empty string.
var plain = new VelaAPI(keep, "garden");
heard = [];
plain.call("ping");
assert(heard, [["", "out", 1, 2]], "output without an observed property");

// A dictionary whose script cannot run falls back to the text as one string.
var savedDict = Dict;
Dict = undefined;
api.property = "settings";
Dict = savedDict;
assert(heard[heard.length - 1][0], "settings", "the fallback leads with the property");
assert(typeof heard[heard.length - 1][1], "string", "the fallback's text");
assert(heard[heard.length - 1].length, 2, "the fallback's length");

// A callback that is not a function, or none, is never called, and the
// notification makes no request.
var quiet = new VelaAPI("garden");
quiet.cb_private = 5;
quiet.property = "temperature";
var none = new VelaAPI("garden");
none.property = "temperature";
api.property = "temperature";
heard = [];
host.set("garden", "temperature", 30);
assert(heard, [["temperature", 30]], "only the object with a function heard the change");
done();
