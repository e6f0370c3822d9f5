// set_and_call.js -- changes a property and calls functions of the default
// model's garden.
//
//     zephost examples/set_and_call.js

var garden = new VelaAPI("garden");
post("temperature was " + garden.get("temperature")[0] + "\n");

// set() gives back the new value as the device stored it.
post("set returned " + JSON.stringify(garden.set("temperature", 23.5)) + "\n");
post("temperature is " + garden.get("temperature")[0] + "\n");

// call() gives the function's return value; water() also sets "watering".
post("ping() returned " + JSON.stringify(garden.call("ping")) + "\n");
post("water() returned " + JSON.stringify(garden.call("water")) +
     ", watering is " + garden.get("watering")[0] + "\n");

// A property that does not exist: the request fails and set() gives 0.
post("set of a missing property returned " + garden.set("nosuch", 1) + "\n");
