// zephost-args: --model zephost_data/tiny.json
// The trace: one JSON object per line, in the order things happen.  A
// request and its result enclose the messages the device sends while it
// runs, and the requests that those messages cause (the observer callback
// reads "property"), so nesting shows as nesting.  The teardown requests
// at exit are there too: the trace is complete when zephost has gone.
var lamp = new VelaAPI("lamp");
lamp.get("level");
var watcher = new VelaAPI(function (values) {}, "lamp bulbs 1");
watcher.property = "watts";
done();
