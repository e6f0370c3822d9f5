// --model and --prelude apply to every script of a --test run.
assert.equal(preludeRan, 1, "the prelude ran once in this script's global");
assert(new VelaAPI("lamp").id > 0, "the --model file's lamp is served");
