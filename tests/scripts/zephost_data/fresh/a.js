// Changes the model and leaves a global: the next script must see neither.
var garden = new VelaAPI("garden");
garden.set("temperature", 99);
assert.deepEqual(garden.get("temperature"), [99]);
var leftByA = true;
