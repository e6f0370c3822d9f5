// zephost-args: --model zephost_data/tiny.json
// The trace names what the host did as the cause of what followed: each
// host.* action is a record before the notifications it sends and the
// requests made meanwhile (here the observer's callback reads "property"),
// and an end record after them; a refused action's end says why.  A failed
// request's result gives the reason the console line gives.
var heard = [];
var watcher = new VelaAPI(function (values) { heard.push(values.join(" ")); }, "lamp");
watcher.property = "level";
host.set("lamp", "level", 7);
assert(heard.slice(-1), ["level 7"], "the observer heard the change");
var refused = "";
try { host.set("lamp", "nosuch", 1); } catch (e) { refused = e.message; }
assert(refused, 'host.set: "lamp" has no property "nosuch"', "host.set refused");
var follower = new VelaAPI("lamp bulbs 1");
host.insert("lamp", "bulbs", 0, {type: "Bulb", properties: {watts: {type: "int", value: 25}}});
host.remove("lamp", "bulbs", 0);
assert(new VelaAPI("lamp").get("nosuch"), 0, "a failed request gives 0");
done();
