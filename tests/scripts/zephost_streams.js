// Console lines go to standard error and post() output to standard output,
// so a script's output stays clean of the host's messages; each console
// line starts with the place of the script call that led to it.
VelaAPI.prototype.get.call({}, "x");   // the module reports the bad 'this' on the console
// A request made by code that eval runs is placed at the eval's line.
eval("new VelaAPI('garden').get('nothing')");
post("still running\n");
done();
