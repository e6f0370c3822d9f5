// Observer callbacks that throw while the script runs, run by zephost: each
// exception is ignored, with one warning line on standard error giving its
// file and line; the request or outside change that brought the
// notification still completes, the script goes on to its end, and the exit
// status stays 0.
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
done();
