// expect-exit: 1
// A VelaAPI object cannot be made off the main thread: one console line,
// and the constructor stops the script without an exception to catch.

var caught = false;
try {
    host.offMain(function () { return new VelaAPI("garden"); });
} catch (e) {
    caught = true;
}
post("not reached\n");
