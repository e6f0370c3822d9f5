// The application's engine's own answers where its built-ins differ from
// SpiderMonkey 102's (README, "The application's language"): the default
// mode gives them (host/src/language_builtins.cpp), and SpiderMonkey 1.8.5
// itself gives the same, so this one table holds both builds.
function threw(f) {
    try {
        f();
    } catch (e) {
        return e.name + ": " + e.message;
    }
    return "no error";
}
var local = new Date(2010, 0, 5, 13, 4, 5, 6);
var cases = [
    ["parseInt reads a leading zero as octal", function () {
        return [parseInt("010"), parseInt("08"), parseInt("-010"), parseInt(" 017"), parseInt("0x1f"),
                parseInt("010", 10), parseInt("+0"), 1 / parseInt("-08")].join();
    }, "8,0,-8,15,31,10,0,-Infinity"],
    ["parseInt truncates a number", function () { return [parseInt(1e21), parseInt(1e-7), parseInt(-2.5)].join(); },
     "1e+21,0,-2"],
    ["Object.keys of a primitive", function () { return threw(function () { Object.keys.apply(Object, ["ab"]); }); },
     'TypeError: "ab" is not an object'],
    ["Object.getPrototypeOf of a number", function () { return threw(function () { Object.getPrototypeOf.call(Object, 1); }); },
     "TypeError: 1 is not an object"],
    ["Object.freeze without arguments", function () { return threw(function () { Object.freeze(); }); },
     "TypeError: Object.freeze requires more than 0 arguments"],
    ["a descriptor that is no object", function () { return threw(function () { Object.defineProperty({}, "a", 1); }); },
     "TypeError: value is not a non-null object"],
    ["an array's length", function () { return threw(function () { Object.defineProperty([1], "length", {value: 0}); }); },
     "InternalError: defining the length property on an array is not currently supported"],
    ["defineProperties stops at an array's length", function () {
        var a = [1, 2];
        return threw(function () { Object.defineProperties(a, {b: {value: 1}, length: {value: 0}}); }) + " " + a.b + " " + a.length;
    }, "InternalError: defining the length property on an array is not currently supported 1 2"],
    ["Error.prototype's properties", function () { return JSON.stringify(TypeError.prototype); },
     '{"name":"TypeError","message":"","fileName":"","lineNumber":0}'],
    ["Error.prototype.toString", function () {
        return [Error.prototype.toString.call({}), Error.prototype.toString.call({name: 5, message: "m"}),
                String(new RangeError("r")), String(new Error())].join("|");
    }, "|m|RangeError: r|Error"],
    ["Date's local texts", function () {
        return [local.toLocaleString(), local.toLocaleDateString(), local.toLocaleTimeString(),
                local.toString().slice(0, 24), /^ GMT[-+]\d{4}( \([A-Za-z0-9 ]+\))?$/.test(local.toString().slice(24))].join("|");
    }, "Tue Jan  5 13:04:05 2010|01/05/2010|13:04:05|Tue Jan 05 2010 13:04:05|true"],
    ["toISOString's years and an invalid date", function () {
        var y = new Date(0);
        y.setUTCFullYear(-1);
        return [y.toISOString(), new Date(NaN).toISOString(), new Date(NaN).toLocaleString()].join("|");
    }, "-0001-01-01T00:00:00.000Z|Invalid Date|Invalid Date"],
    ["numbers and strings in the locale", function () {
        return [(1234567.5).toLocaleString(), "a".localeCompare("B"), "ab".localeCompare("a"), "a".localeCompare()].join();
    }, "1234567.5,31,1,0"],
    ["JSON.parse's syntax errors", function () { return threw(function () { JSON.parse("{bad"); }); },
     "SyntaxError: JSON.parse"],
    ["an HTML attribute as it is", function () { return 'a'.anchor('"x"') + 'b'.link("&"); },
     '<a name=""x"">a</a><a href="&">b</a>'],
];
for (var i = 0; i < cases.length; i++)
    assert(cases[i][1](), cases[i][2], cases[i][0]);
done();
