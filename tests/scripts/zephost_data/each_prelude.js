// Counts its runs in the global it runs in.
var preludeRan = (typeof preludeRan === "number" ? preludeRan : 0) + 1;
