// read_model.js -- reads the default model: an object's type, path and id,
// properties of each kind, and an object found by the id another one holds.
//
//     zephost examples/read_model.js

var garden = new VelaAPI("garden");
post("garden is a " + garden.type + ", id " + garden.id + ", path " + garden.path + "\n");

// get() gives the reply as an array of values; getstring() as one text.
post("name:        " + JSON.stringify(garden.get("name")) + "\n");
post("temperature: " + JSON.stringify(garden.get("temperature")) + "\n");
post("plants:      " + JSON.stringify(garden.get("plants")) + "\n");
post("as text:     " + garden.getstring("plants") + "\n");

// An id property names another object; a VelaAPI object can point at it.
var favourite = garden.get("favourite");           // ["id", N]
var bed = new VelaAPI("id", favourite[1]);
post("favourite:   " + JSON.stringify(favourite) + " is " + bed.unquotedpath +
     ", growing " + bed.getstring("crop") + "\n");
