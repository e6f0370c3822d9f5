// Callbacks re-enter the module: they make requests of their own while a
// notification is being handled, collect garbage, free the patcher or the
// device; the object being handled stays whole until the handling ends.

// A callback's own requests: their replies come back while the outer
// notification is still being handled.
var got = [];
var api = new VelaAPI(function (a) {
    got.push(a, this.get("name"), this.getstring("plants"), this.property);
}, "garden");
got = [];
api.property = "temperature";
assert(got, [["temperature", 21.5], ["Kitchen Garden"], "tomato basil 3 2.5", "temperature"],
       "requests made inside the callback");
api = null;

// The callback drops the script's last reference to its object and then
// collects garbage: the object is still whole for the rest of the
// callback and of the handling; the next collection takes it.
var dropping = false;
var holder = new VelaAPI(function (a) {
    if (!dropping)
        return;
    holder = null;
    host.gc();
    got.push(a, this.valid, this.unquotedpath);
}, "garden");
holder.property = "watering";
dropping = true;
got = [];
host.set("garden", "watering", 4);
assert(got, [["watering", 4], 1, "garden"], "a dropped object's callback that collects");
assert(holder, null, "the script holds it no more");
host.gc();
got = [];
host.set("garden", "watering", 5);
assert(got, [], "the collected object hears nothing more");

// The patcher goes inside a callback: patcher reads null at once.
var armed = false;
var p = new VelaAPI(function (a) {
    if (!armed)
        return;
    armed = false;
    host.freePatcher();
    got.push(a, this.patcher, this.valid);
}, "garden");
p.property = "temperature";
armed = true;
got = [];
host.set("garden", "temperature", 22);
assert(got, [["temperature", 22], null, 1], "the patcher freed inside a callback");

// The device goes inside a callback: the object loses it at once and the
// rest of the handling runs without it.
var armd = false;
var d = new VelaAPI(function (a) {
    if (!armd)
        return;
    armd = false;           // the device's teardown notifies this object once more
    host.removeDevice();
    got.push(a, this.valid, this.get("name"));
}, "garden");
d.property = "name";
armd = true;
got = [];
host.set("garden", "name", "gone");
assert(got, [["name", "gone"], 0, 0], "the device freed inside a callback");
assert(d.valid, 0, "no device afterwards");
p = d = null;
host.gc();
done();
