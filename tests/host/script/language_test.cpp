/*
 * language_test.cpp -- the application's language in a script object: later
 * syntax refused before anything runs (and counted as an uncaught error),
 * the same source run by a modern World, a byte-order mark dropped, values
 * written readably for the REPL, and an uncaught error's report with its
 * stack.  zephost's own cases run from tests/scripts/cli_cases.py.
 *
 *     ./test_host_script --gtest_filter='Language*'
 */
#include <algorithm>

#include "script_fixture.h"

using zhost::ScriptObject;

namespace {

using Language = ScriptWorld;

// Differs from Language only in this override, so the tests of both fixtures can run the same
// source under the two sets of rules.
class ModernLanguage : public ScriptWorld {
protected:
    bool modern() const override { return true; }
};

// The post comes before the arrow function on purpose: if the source were refused only on reaching
// the arrow, 'ran' would already have been posted. Counting from 1, the arrow function's x is at
// column 22, the column in the report.
const char kArrow[] = "post('ran'); var f = x => x;";

TEST_F(Language, LaterSyntaxIsRefusedBeforeAnythingRuns)
{
    ScriptObject &js = add();
    EXPECT_EQ(js.eval(kArrow, "arrow.js", 5), 1);
    EXPECT_EQ(posted, "");
    ASSERT_EQ(errors.size(), 1u);
    // On 1.8.5 itself the engine refuses it, as the application's does.
    EXPECT_EQ(errors[0],
              kRealEngine
                  ? "arrow.js:5: SyntaxError: syntax error"
                  : "arrow.js:5:22: not available in the application's engine: arrow functions");
    EXPECT_EQ(world->uncaught_errors(), 1);
    // Not only syntax is held back: built-ins the application lacks, such as Map and Array's
    // includes, are missing too.
    EXPECT_EQ(eval_ok(js, "typeof Map + ' ' + typeof [].includes"), "undefined undefined");
}

TEST_F(ModernLanguage, AModernWorldRunsItAndKeepsEveryBuiltIn)
{
    if (kRealEngine)
        GTEST_SKIP() << "SpiderMonkey 1.8.5 has no later language to lift";
    ScriptObject &js = add();
    EXPECT_EQ(js.eval(kArrow, "arrow.js"), 0);
    EXPECT_EQ(posted, "ran");
    EXPECT_EQ(eval_ok(js, "typeof Map + ' ' + typeof [].includes"), "function function");
}

TEST_F(Language, TheOldEnginesOwnSyntaxGivesStatusThreeAndIsNoError)
{
    if (kRealEngine)
        GTEST_SKIP() << "1.8.5 itself runs its own syntax";
    ScriptObject &js = add();
    EXPECT_EQ(js.eval("post('ran');\nfor each (var v in [1]) ;", "old.js"), 3);
    EXPECT_EQ(posted, "");
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 matches only at the start, so the wording after "for each; " is left
    // open.
    EXPECT_EQ(
        errors[0].rfind("old.js:2:1: runs in the application's engine but not in this zephost "
                        "(SpiderMonkey 102): for each; ",
                        0),
        0u)
        << errors[0];
    // Not wrong, only not runnable here: nothing counts as uncaught.
    EXPECT_EQ(world->uncaught_errors(), 0);
}

TEST_F(Language, CodeMadeFromStringsIsCheckedAndARefusalCanBeCaught)
{
    if (kRealEngine)
        GTEST_SKIP() << "nothing is checked before 1.8.5 itself runs code";
    ScriptObject &js = add();
    // (0, eval) is an indirect call, so each string runs as global code and 'z = 2' makes a global
    // z, which typeof then sees as a number. The let and the template string are refused with
    // EvalError, while 'function () {}' is wrong in either language and stays a SyntaxError. The
    // last item shows that Function still works: 1 + 1 gives 2.
    EXPECT_EQ(eval_ok(js, "var out = [];"
                          "['let z = 1', 'z = 2', '`t`', 'function () {}'].forEach(function (s) {"
                          "  try { (0, eval)(s); out.push('ran'); } catch (e) { out.push(e.name); }"
                          "});"
                          "out.push(typeof z, Function('a', 'return a + 1')(1));"
                          "out.join(' ')"),
              "EvalError ran EvalError SyntaxError number 2");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ModernLanguage, AModernWorldLeavesCodeMadeFromStringsAlone)
{
    if (kRealEngine)
        GTEST_SKIP() << "SpiderMonkey 1.8.5 has no later language to lift";
    ScriptObject &js = add();
    // The eval gives 3 and the made function gives 1, so the sum is 4; both strings use syntax
    // that the plain World refuses.
    EXPECT_EQ(eval_ok(js, "eval('let z = 3; z') + Function('return (x => x)(1)')()"), "4");
}

TEST_F(Language, AByteOrderMarkIsNoPartOfTheScript)
{
    ScriptObject &js = add();
    // EF BB BF is the byte-order mark U+FEFF in UTF-8.
    EXPECT_EQ(eval_ok(js, "\xEF\xBB\xBF"
                          "'after the mark'"),
              "after the mark");
    EXPECT_EQ(js.eval("\xEF\xBB\xBF"
                      "nosuch;",
                      "bom.js"),
              1);
    ASSERT_EQ(errors.size(), 1u);
    // A ReferenceError, not a SyntaxError, shows that the mark was gone before the engine parsed
    // the source; the line number is not shifted by it.
    EXPECT_EQ(errors[0].rfind("bom.js:1: ReferenceError", 0), 0u) << errors[0];
}

TEST_F(Language, ValuesAreWrittenReadably)
{
    ScriptObject &js = add();
    // The stack's frames: 1.8.5 has no columns and writes a function's frame as "f()".
    const std::string inner = kRealEngine ? "inner() (repl:1)" : "inner (repl:1:26)";
    // Column 54 is where inner() is called inside the try; the 26 above is where `new TypeError`
    // begins.
    const std::string top = kRealEngine ? "repl:1" : "repl:1:54";
    // Joined it reads "0, 0, 0" after a line break and two spaces: the form of an array too long
    // for one line.
    const std::string many =
        "[\n  " + std::string("0, ") + "0, 0"; // the start of a long typed array
    // Three levels of nesting are opened and the fourth is only named: in {a: {b: {c: {d: 1}}}}
    // the value of c becomes [Object]. Only own properties are listed, holes are counted in runs,
    // and a value that holds itself is written [Circular]. Getters are named, not called, so the
    // one that throws does no harm. An error shows its stack on its own but only its name and
    // message inside an array. 300 in a Uint8Array wraps to 44, that is 300 - 256.
    struct Case {
        const char *source;
        std::string shown;
    } cases[] = {
        {"'a \"b\"'", "\"a \\\"b\\\"\""},
        {"[1, 'two', [3, [4]], , null]", "[ 1, \"two\", [ 3, [ 4 ] ], <1 empty item>, null ]"},
        {"[, , 1, , ]", "[ <2 empty items>, 1, <1 empty item> ]"},
        {"[]", "[]"},
        {"var m = [1, 2]; m.note = 'x'; m", "[ 1, 2, note: \"x\" ]"},
        {"({a: 1, 'b c': {d: [true]}})", "{ a: 1, \"b c\": { d: [ true ] } }"},
        {"({})", "{}"},
        {"({a: {b: {c: {d: 1}}}})", "{ a: { b: { c: [Object] } } }"},
        {"[[[[1]]]]", "[ [ [ [Array] ] ] ]"},
        {"var o = {}; o.self = o; o", "{ self: [Circular] }"},
        {"var a = [1]; a.push(a); a", "[ 1, [Circular] ]"},
        {"function P() { this.a = 1; } new P()", "P { a: 1 }"},
        {"function E() {} new E()", "E {}"},
        {"function D() {} ({d: {e: {f: new D()}}})", "{ d: { e: { f: [D] } } }"},
        {"Object.create({inherited: 1})", "{}"},
        {"var n = Object.create(null); n.k = 2; n", "[Object: null prototype] { k: 2 }"},
        {"Math", "Object [Math] {}"},
        {"new Uint8Array([1, 2, 300])", "Uint8Array(3) [ 1, 2, 44 ]"},
        {"new Float64Array(0)", "Float64Array(0) []"},
        {"new ArrayBuffer(8)", "ArrayBuffer { byteLength: 8 }"},
        {"(function named() {})", "[Function: named]"},
        {"(function () {})", "[Function (anonymous)]"},
        {"function g() {} g.tag = 'x'; g", "[Function: g] { tag: \"x\" }"},
        {"undefined", "undefined"},
        {"-0", "-0"},
        {"new Error('e').message", "\"e\""},
        {"function inner() { throw new TypeError('t'); } try { inner(); } catch (e) { e }",
         "TypeError: t\n    at " + inner + "\n    at " + top},
        {"[new RangeError('r')]", "[ [RangeError: r] ]"},
        {"new Date(0)", "1970-01-01T00:00:00.000Z"},
        {"new Date(NaN)", "Invalid Date"},
        {"[/a+/g, new Number(1), new String('s'), new Boolean(true)]",
         "[ /a+/g, [Number: 1], [String: \"s\"], [Boolean: true] ]"},
        {"({get g() { throw 1; }, set s(v) {}, get gs() { return 1; }, set gs(v) {}})",
         "{ g: [Getter], s: [Setter], gs: [Getter/Setter] }"},
        {"var w = {}; for (var i = 0; i < 4; i++) w['long key number ' + i] = 'a value of some "
         "length'; w",
         "{\n  \"long key number 0\": \"a value of some length\",\n  \"long key number 1\": \"a "
         "value of some "
         "length\",\n  \"long key number 2\": \"a value of some length\",\n  \"long key number "
         "3\": \"a value "
         "of some length\"\n}"},
    };
    for (const Case &c : cases) {
        std::string shown;
        EXPECT_EQ(js.eval_readable(c.source, "repl", 1, shown), 0) << c.source;
        EXPECT_EQ(shown, c.shown) << c.source;
    }
    // Long arrays: a hundred items, then how many more; short items several a line.
    std::string shown;
    EXPECT_EQ(js.eval_readable("var h = []; for (var i = 0; i < 150; i++) h.push(i % 10); h",
                               "repl", 1, shown),
              0);
    EXPECT_EQ(shown.rfind("[\n  0, 1, 2, ", 0), 0u) << shown;
    // 150 items less the hundred shown leaves 50.
    EXPECT_NE(shown.find(",\n  ... 50 more items\n]"), std::string::npos) << shown;
    // Forty items are under the limit of a hundred, so none are cut, but they still go over
    // several lines.
    EXPECT_EQ(js.eval_readable("new Uint8Array(40)", "repl", 1, shown), 0);
    EXPECT_EQ(shown.rfind("Uint8Array(40) " + many, 0), 0u) << shown;
    EXPECT_TRUE(errors.empty());
}

TEST_F(Language, NamesCompleteTheWordBeforeTheCursor)
{
    ScriptObject &js = add();
    // leaf and leaves share a beginning so that one word can have two completions; area lives on
    // the prototype, so finding it from shape means looking past own properties.
    eval_ok(
        js,
        "var deep = {inner: {leaf: 1, leaves: 2}}; function Shape() {} Shape.prototype.area = 1;"
        "var shape = new Shape(); 0");
    struct Case {
        // The text up to the cursor; only the chain of names at its end counts, so "1 + " is
        // passed over.
        const char *before;
        // Where the word being completed begins in `before`, and so where a chosen name is to be
        // put. In "1 + deep.inn" it is 9: four characters of "1 + " and five of "deep.".
        size_t start;
        std::vector<std::string> names; // all of them, in order
    } cases[] = {
        {"dee", 0, {"deep"}},
        {"1 + deep.inn", 9, {"inner"}},
        {"deep.inner.lea", 11, {"leaf", "leaves"}},
        {"deep . inner.le", 13, {"leaf", "leaves"}},
        {"Math.fl", 5, {"floor"}},
        {"shape.ar", 6, {"area"}},
        {"'abc'.toUpperC", 6, {}}, // after a string: no chain of names
        {"nosuch.x", 7, {}},
        {"deep.nosuch.x", 12, {}},
        {"retu", 0, {"return"}},
    };
    for (const Case &c : cases) {
        // A value that no case expects, so a `start` left unwritten cannot pass.
        size_t start = 999;
        std::vector<std::string> names = js.completions(c.before, start);
        EXPECT_EQ(names, c.names) << c.before;
        // With no names there is nothing to put in, so `start` is not checked.
        if (!c.names.empty()) {
            EXPECT_EQ(start, c.start) << c.before;
        }
    }
    // An empty word after a chain: every name along it; after "(": every global and keyword.
    size_t start = 0;
    // The word is empty, so `start` is the length of the text, 5.
    std::vector<std::string> all = js.completions("deep.", start);
    EXPECT_EQ(start, 5u);
    std::vector<std::string> globals = js.completions("f(", start);
    EXPECT_EQ(start, 2u);
    for (const char *name : {"deep", "Math", "typeof"})
        EXPECT_NE(std::find(globals.begin(), globals.end(), name), globals.end()) << name;
    // The chain's prototypes give their names too, each once.
    for (const char *name : {"inner", "hasOwnProperty", "toString"})
        EXPECT_EQ(std::count(all.begin(), all.end(), name), 1) << name;
    // The names come sorted even though they are gathered from the object and its prototypes.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Language, AnUncaughtErrorIsReportedWithItsStack)
{
    ScriptObject &js = add();
    EXPECT_EQ(
        js.eval("function inner() {\n  throw new Error('deep');\n}\n(function () { inner(); })();",
                "s.js"),
        1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "s.js:2: Error: deep\n"
                         "    at inner (" +
                             frame_place("s.js:2", 9) +
                             ")\n"
                             "    at " +
                             frame_place("s.js:4", 16) +
                             "\n"
                             "    at " +
                             frame_place("s.js:4", 27));
}

} // namespace
