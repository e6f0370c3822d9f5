// An exception from an observer callback fails the script, which still ends.
var watched = new VelaAPI(function () { throw new Error("from the callback"); }, "garden");
watched.property = "temperature";
host.set("garden", "temperature", 30);
post("callback.js ran to its end\n");
