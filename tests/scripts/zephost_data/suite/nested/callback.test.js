// An exception from an observer callback is ignored with a warning while the
// script goes on; under --strict it fails the script, which still ends.
var watched = new VelaAPI(function () { throw new Error("from the callback"); }, "garden");
watched.property = "temperature";
host.set("garden", "temperature", 30);
post("callback.js ran to its end\n");
