// engines: js185
// On SpiderMonkey 1.8.5 itself zephost checks no syntax: the engine is the
// application's language, with its own extensions beside ES5.  Each runs and
// gives what 1.8.5 gives.
var sum = 0;
for each (var v in {a: 1, b: 2, c: 3})
    sum += v;
assert(sum, 6, "for each over an object's values");

var square = function (x) x * x;
assert(square(7), 49, "an expression closure");

assert([x * 2 for each (x in [1, 2, 3]) if (x > 1)], [4, 6], "an array comprehension");
var gen = (x + 1 for each (x in [4, 5]));
assert([gen.next(), gen.next()], [5, 6], "a generator expression");

assert(uneval({a: [1, "b"]}), '({a:[1, "b"]})', "uneval");
assert((function f(a) { return a; }).toSource(), "(function f(a) {return a;})", "toSource");
assert("it's".quote(), '"it\'s"', "String.prototype.quote");
assert(Array.map([1, 2], function (x) { return x + 1; }), [2, 3], "the Array generics");

var xml = <garden><bed id="1">tomato</bed><bed id="2">basil</bed></garden>;
assert(xml.bed.length(), 2, "E4X: a list of children");
assert(String(xml.bed.(@id == "2")), "basil", "E4X: a filter on an attribute");

var caught = "";
try {
    throw new TypeError("typed");
} catch (e if e instanceof RangeError) {
    caught = "range";
} catch (e if e instanceof TypeError) {
    caught = "type";
}
assert(caught, "type", "conditional catch clauses");

var seen = [];
var watched = {level: 1};
watched.watch("level", function (id, before, after) { seen.push(id, before, after); return after; });
watched.level = 5;
assert(seen, ["level", 1, 5], "Object.prototype.watch");

// At the default version let is no keyword: it is a name like any other.
var let = 3;
assert(let, 3, "let is a plain name");

// The module reads the same values there.
var api = new VelaAPI("garden");
assert(api.get("name"), ["Kitchen Garden"], "the module answers");
done();
