// Path notifications re-point an object by its mode: mode 0 follows
// path_orig_id (the object its path named when it was set), mode 1 follows
// path_curr_id (whatever the path leads to after the model changed).

var heard = [[], []];
var follow = [0, 1].map(function (mode) {
    return new VelaAPI(mode, function (a) { heard[mode].push(a); }, "garden", "beds", 1);
});
var silent = new VelaAPI(1, "garden", "beds", 1);
assert(heard, [[["id", 3]], [["id", 3]]], "each mode heard its notification when the path was set");
assert(follow[0].get("crop"), ["basil"], "mode 0 at the path's object");
assert(follow[1].get("crop"), ["basil"], "mode 1 at the path's object");

// "garden beds 1" now leads to the bed that was first (id 2)
heard = [[], []];
host.insert("garden", "beds", 0, {"type": "Bed", "properties": {"crop": {"type": "string", "value": "pea"}}});
assert(heard, [[], [["id", 2]]], "only mode 1 follows path_curr_id");
assert(follow[0].get("crop"), ["basil"], "mode 0 stays with its object");
assert(follow[1].get("crop"), ["tomato"], "mode 1 moved with the path");
assert(silent.get("crop"), ["tomato"], "an object without a callback is re-pointed too");

// Switching the mode at run time: now both follow the path.
follow[0].mode = 1;
heard = [[], []];
host.remove("garden", "beds", 0);
assert(heard, [[["id", 3]], [["id", 3]]], "both follow path_curr_id in mode 1");
assert(follow[0].get("crop"), ["basil"], "the former mode 0 object moved");
assert(follow[1].get("crop"), ["basil"], "the mode 1 object moved");
done();
