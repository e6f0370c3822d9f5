// demo.js -- a short tour of VelaAPI on the default model: read, set and
// call, observe a property while the application changes it, walk the
// children.
//
//     zephost examples/demo.js

// Point an object at a path of the model and read it.
var garden = new VelaAPI("garden");
post("1. " + garden.unquotedpath + " is a " + garden.type + " named " + garden.get("name")[0] + "\n");
post("   temperature " + garden.get("temperature")[0] + ", plants " + JSON.stringify(garden.get("plants")) + "\n");

// Change a property and call functions: each gives back the device's answer.
post("2. set temperature: " + garden.set("temperature", 24.5) +
     ", ping(): " + garden.call("ping") + ", water(): " + garden.call("water") + "\n");

// Observe a property: the callback hears its value now and at every change
// (and, first, the id of the object that the new instance points at).
post("3. observing moisture of garden beds 0\n");
var observer = new VelaAPI(function (values) {
    post("   callback " + JSON.stringify(values) + "\n");
}, "garden beds 0");
observer.property = "moisture";
post("   the application sets it to 70\n");
host.set("garden beds 0", "moisture", 70);

// Walk the children: each child name holds one or more objects by id.
post("4. children of " + garden.unquotedpath + ":\n");
garden.children.forEach(function (name) {
    var ids = garden.get(name);             // ["id", 2, "id", 3]
    for (var i = 1; i < ids.length; i += 2) {
        var child = new VelaAPI("id", ids[i]);
        post("   " + child.unquotedpath + " (" + child.type + ", id " + child.id + ")\n");
    }
});
