// post() writes its arguments as the engine converts them to strings,
// joined by single spaces, to standard output, with no line end of its own.
post("a");
post("b", 1, 2.5, -0, true, null, undefined, [1, [2, "x"]], {});
post();
post("\n");
post("café ü, as the file holds it\n");
done();
