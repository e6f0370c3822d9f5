// The second --script of zephost_scripts.js: sees none of the first one's
// globals, and its VelaAPI object speaks for its own box.
post("second " + JSON.stringify(jsarguments) + " " + typeof left_by_first + "\n");
assert(typeof left_by_first, "undefined", "globals are per script object");
var bulb = new VelaAPI("lamp bulbs 0");
