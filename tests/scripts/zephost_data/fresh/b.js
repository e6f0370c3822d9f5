// Runs after a.js (bytewise order) in a fresh host, device and model.
assert.equal(typeof leftByA, "undefined", "a.js's global is gone");
assert.deepEqual(new VelaAPI("garden").get("temperature"), [21.5], "the model is fresh");
