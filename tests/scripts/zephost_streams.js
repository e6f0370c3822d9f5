// Console lines go to standard error and post() output to standard output,
// so a script's output stays clean of the host's messages.
VelaAPI.prototype.get.call({}, "x");   // the module reports the bad 'this' on the console
post("still running\n");
done();
