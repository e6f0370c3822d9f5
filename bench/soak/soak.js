// The soak workload: one million mixed requests and notifications on a
// fixed set of instances, in one run.  jsarguments[1] gives the total
// (default 1000000).  "mark N" lines on standard output tell the driver
// how many operations are done, so that it can sample resident memory.
var total = jsarguments.length > 1 ? parseInt(jsarguments[1], 10) : 1000000;
var heard = 0;
var apis = [];
for (var i = 0; i < 16; i++) {
    var api = new VelaAPI(function (a) { heard++; }, i % 2 ? "garden" : "garden beds 0");
    api.property = i % 2 ? "temperature" : "moisture";
    apis.push(api);
}
var before = heard;
var ops = 0, failed = 0, notes = 0, step = 0;
var mark_every = Math.max(1, Math.floor(total / 40));
var next_mark = mark_every;

function check(ok) { if (!ok) failed++; }

while (ops < total) {
    var api = apis[step % apis.length];
    var garden = step % 2 === 1;
    switch (step % 8) {
    case 0: check(api.get(garden ? "temperature" : "moisture") !== 0); ops++; break;
    case 1: check(api.set("temperature", 20 + step % 7) !== 0); ops++; notes += 8; break;
    case 2: check(api.getstring(garden ? "name" : "crop") !== 0); ops++; break;
    case 3: check(api.call("ping") === "pong"); ops++; notes += 1; break;   // its output reaches the callback
    case 4: check(api.path !== ""); check(api.id !== 0); ops += 2; break;
    case 5: check(api.getcount("beds") === 2); ops++; break;
    case 6: host.set("garden", "temperature", 18.5 + step % 5); notes += 8; break;
    case 7: host.set("garden beds 0", "moisture", 30 + step % 9); notes += 8; break;
    }
    step++;
    while (ops + (heard - before) >= next_mark) {
        post("mark " + next_mark + "\n");
        next_mark += mark_every;
    }
    if (ops + (heard - before) >= total) break;
}
post("requests " + ops + " notifications " + (heard - before) + " failed " + failed + "\n");
if (failed !== 0 || heard - before !== notes)
    throw new Error("soak: " + failed + " requests failed, " + (heard - before) + " of " +
                    notes + " notifications arrived");
post("OK\n");
