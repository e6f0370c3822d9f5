// The orders of teardown, end to end: each object's five teardown requests
// appear in the trace exactly once, at the moment its link to the device
// ends, and never for an object that never had a device.  post() marks
// each step on standard output.

// Collected first: the collection sends the teardown.
var first = new VelaAPI("garden");
post("collect the first\n");
first = null;
host.gc();

// The patcher goes first: nothing is sent then; the collection sends the teardown.
var second = new VelaAPI("weather");
post("free the patcher\n");
host.freePatcher();
assert(second.patcher, null, "no patcher");
assert(second.valid, 1, "the device link stays");
post("collect the second\n");
second = null;
host.gc();

// The device goes first: the teardown goes out while it goes; the collection sends nothing.
var third = new VelaAPI("garden shed");
post("remove the device\n");
host.removeDevice();
assert(third.valid, 0, "no device");
post("collect the third\n");
third = null;
host.gc();

// Collected before any device was found: nothing is ever sent.
var fourth = new VelaAPI("garden");
assert(fourth.valid, 0, "never found a device");
post("collect the fourth\n");
fourth = null;
host.gc();
done();
