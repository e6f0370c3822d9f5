// zephost-args: --modern
// Under --modern, Promise reactions and the steps of async functions wait in
// the engine's job queue and run once the script has run to its end, in the
// order they were queued, each job's own jobs after the ones already waiting.
function say(text) { post(text + "\n"); }

Promise.resolve(1).then(function (v) { say("then " + v); return v + 1; })
    .then(function (v) { say("chained " + v); });
Promise.reject(new Error("refused")).catch(function (e) { say("caught " + e.message); });
new Promise(function (resolve) { say("executor runs at once"); resolve("x"); })
    .then(function (v) { say("resolved " + v); });

async function steps() {
    say("async body until the first await");
    var a = await 2;
    say("await " + a);
    var b = await Promise.resolve(3);
    say("await " + b);
    try {
        await Promise.reject(new TypeError("inside"));
    } catch (e) {
        say("async catch " + e.name + " " + e.message);
    }
    // A job reaches the module as any script code does.
    return new VelaAPI("garden").type;
}
steps().then(function (type) { say("async returned " + type); });
Promise.all([Promise.resolve("p"), "q"]).then(function (all) { say("all " + all.join()); });
say("script end");
