// expect-exit: 1
// Observer callbacks that throw, run by zephost: each exception is reported
// on standard error with its file and line, the request or outside change
// that brought the notification still completes, the script goes on to its
// end, and the exit status is 1.
var thrown = null;
var api = new VelaAPI(function (a) {
    if (thrown !== null)
        throw thrown;
}, "garden");
api.property = "temperature";

thrown = new Error("refused during a request");
assert(api.set("temperature", 22), 22, "the set completes");

thrown = new RangeError("refused during an outside change");
assert(host.set("garden", "temperature", 23), true, "the change completes");

thrown = "a plain string";
assert(api.set("temperature", 24), 24, "a thrown string");

thrown = null;
assert(api.get("temperature"), [24], "the instance still answers");
post("reached the end\n");
