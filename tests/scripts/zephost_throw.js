// expect-exit: 1
// An uncaught exception stops the script: what it posted before stays on
// standard output, the file, line and message go to standard error.
post("before the throw\n");
function boom() {
    throw new Error("boom from a helper");
}
boom();
post("after the throw\n");
