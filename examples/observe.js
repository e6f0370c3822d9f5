// observe.js -- observes one property of the default model: the callback
// hears the id of the object its instance points at, the property's current
// value as soon as it is observed, then every change, whether a script sets
// it or the application does (host.set).
//
//     zephost examples/observe.js

post("pointing an observer at garden\n");
var garden = new VelaAPI(function (values) {
    post("callback: " + JSON.stringify(values) + "\n");
}, "garden");

post("observing temperature\n");
garden.property = "temperature";

post("host.set to 25.5\n");
host.set("garden", "temperature", 25.5);

post("garden.set to 19\n");
garden.set("temperature", 19);

post("changing another property: no callback\n");
garden.set("watering", 1);
post("done\n");
