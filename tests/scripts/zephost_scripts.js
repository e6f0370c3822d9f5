// zephost-args: --model zephost_data/tiny.json --script zephost_data/first.js --script zephost_data/second.js
// script-args: 7 two 2.5
// The --script files run first, in order, then this one; each in a script
// object of its own, with its own globals and jsarguments, and an observer
// made by one script hears a change made by another.  The trace shows each
// script object speaking for its own box ("box 1", "box 2").
post("main " + JSON.stringify(jsarguments) + " " + typeof left_by_first + "\n");
assert(jsarguments, ["zephost_scripts.js", 7, "two", 2.5], "ARG... follow the script name");
host.set("lamp", "level", 9);
post("main after host.set\n");
done();
