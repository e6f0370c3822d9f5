// requests.js -- one of each kind of request the module makes of the device,
// through the module as the application loads it.  tools/check-wine runs it
// on the Windows build under Wine and with zephost here, and compares what
// each run printed and what its device heard.  Each step posts what it gave.
// Plain ES5, as both engines read it.

function show(what, value) {
    post(what + " " + JSON.stringify(value) + "\n");
}

show("typeof VelaAPI", typeof VelaAPI);

// The constructor: an object pointed at a path of the model.
var garden = new VelaAPI("garden");
show("path", garden.unquotedpath);
show("type", garden.type);
show("id", garden.id);

// Reads of each kind of value.
show("get name", garden.get("name"));
show("get temperature", garden.get("temperature"));
show("get watering", garden.get("watering"));
show("get plants", garden.get("plants"));
show("get favourite", garden.get("favourite"));
show("children", garden.children);

// Writes, each read back (a third has more digits than the atom reader's
// quick path takes).
show("set temperature", garden.set("temperature", 24.5));
show("get temperature", garden.get("temperature"));
show("set temperature", garden.set("temperature", 1 / 3));
show("get temperature", garden.get("temperature"));
show("set plants", garden.set("plants", "leek", 4));
show("get plants", garden.get("plants"));
// Words beyond the double range, as the atom reader reads them: too small a
// zero, too large a symbol.
show("set plants", garden.set("plants", "1e-400", "1e999", "0.001e312", "2.4703282292062328e-324"));
show("get plants", garden.get("plants"));

// Calls: a function's answer, and one that changes a property.
show("call ping", garden.call("ping"));
show("call water", garden.call("water"));
show("get watering", garden.get("watering"));

// An object found by id, and one pointed elsewhere.
var bed = new VelaAPI("id", garden.get("beds")[1]);
show("bed path", bed.unquotedpath);
show("bed crop", bed.get("crop"));
bed.path = "garden shed";
show("repointed", [bed.unquotedpath, bed.type, bed.get("locked")]);

// An observed property: the callback hears its value at once and at each
// change the application makes.  (Each call is on one line: the engines
// place a call spread over lines at different ones of them.)
function hear(values) {
    show("heard", values);
}
var observer = new VelaAPI(hear, "garden beds 0");
observer.property = "moisture";
host.set("garden beds 0", "moisture", 70);
show("set moisture", observer.set("moisture", 65));

// Requests the device refuses: each gives a console line, placed at the
// script line that made it.
show("get nosuch", garden.get("nosuch"));
show("call nosuch", garden.call("nosuch"));
show("set watering x", garden.set("watering", "x"));
var nowhere = new VelaAPI("no such path");
show("nowhere", [nowhere.valid, nowhere.id, nowhere.type]);

// Teardown, both ways: a collection sends the teardown requests of an object
// no longer reachable, and the device's removal those of every object still
// linked to it, at once.  Only one object is left to the collection: the
// engine may find a pointer to another on the C stack and keep it a while.
garden = null;
host.gc();
post("collected garden\n");
host.removeDevice();
show("after the device", [bed.valid, observer.valid, nowhere.valid]);
bed = null;
observer = null;
nowhere = null;
host.gc();
post("collected the rest\n");
