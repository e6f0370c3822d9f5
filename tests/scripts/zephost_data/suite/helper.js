// Loaded by cases.test.js; no test file's name, so the runner does not run it.
function twice(x) {
    return 2 * x;
}
