var garden = new VelaAPI("garden");
assert.deepEqual(garden.get("temperature"), [99]);
post("never reached\n");
