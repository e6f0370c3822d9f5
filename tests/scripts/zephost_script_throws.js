// zephost-args: --script zephost_data/throws.js
// expect-exit: 1
// An uncaught error in one --script does not stop the scripts after it,
// but the exit status says that something failed.
post("main ran\n");
done();
