// Any .js under a folder named test runs; without test() the file is one case.
post("plain.js ran\n");
