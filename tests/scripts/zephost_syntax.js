// expect-exit: 1
// A script that does not compile runs none of its lines: nothing on
// standard output, the place of the error on standard error.
post("never printed\n");
var broken = function( {;
