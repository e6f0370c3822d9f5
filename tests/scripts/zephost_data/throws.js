// A --script that throws: the scripts after it still run, the exit status is 1.
throw new Error("thrown by throws.js");
