// An observer callback that never returns: the time limit stops it, and the
// script, back from the module, runs to its end; the run still fails.
var watched = new VelaAPI(function (v) { if (v[0] == "temperature") for (;;) {} }, "garden");
watched.property = "temperature";
