// The churn workload: rounds of constructing instances and collecting
// them.  jsarguments[1] gives the rounds (default 200), jsarguments[2] the
// instances per round (default 1000).  Each round ends with "mark N", N
// the constructions so far, after a full collection, so that the driver
// samples resident memory with every instance of the round gone.
var rounds = jsarguments.length > 1 ? parseInt(jsarguments[1], 10) : 200;
var per_round = jsarguments.length > 2 ? parseInt(jsarguments[2], 10) : 1000;
var made = 0, heard = 0;
for (var r = 0; r < rounds; r++) {
    var batch = [];
    for (var i = 0; i < per_round; i++) {
        var api = new VelaAPI(function (a) { heard++; }, "garden");
        api.property = "temperature";
        batch.push(api);
    }
    if (batch[per_round - 1].valid !== 1)
        throw new Error("churn: an instance has no device");
    made += per_round;
    batch = null;
    api = null;
    host.gc();
    post("mark " + made + "\n");
}
post("OK\n");
