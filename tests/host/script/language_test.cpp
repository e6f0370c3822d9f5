/*
 * language_test.cpp -- the application's language in a script object: later
 * syntax refused before anything runs (and counted as an uncaught error),
 * the same source run by a modern World, a byte-order mark dropped, values
 * written readably for the REPL, and an uncaught error's report with its
 * stack.  zephost's own cases run from tests/scripts/cli_cases.py.
 *
 *     ./test_host_script --gtest_filter='Language*'
 */
#include "script_fixture.h"

using zhost::ScriptObject;

namespace {

using Language = ScriptWorld;

class ModernLanguage : public ScriptWorld {
protected:
    bool modern() const override { return true; }
};

const char kArrow[] = "post('ran'); var f = x => x;";

TEST_F(Language, LaterSyntaxIsRefusedBeforeAnythingRuns)
{
    ScriptObject &js = add();
    EXPECT_EQ(js.eval(kArrow, "arrow.js", 5), 1);
    EXPECT_EQ(posted, "");
    ASSERT_EQ(errors.size(), 1u);
    // On 1.8.5 itself the engine refuses it, as the application's does.
    EXPECT_EQ(errors[0], kRealEngine ? "arrow.js:5: SyntaxError: syntax error"
                                     : "arrow.js:5:22: not available in the application's engine: arrow functions");
    EXPECT_EQ(world->uncaught_errors(), 1);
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
    EXPECT_EQ(errors[0].rfind("old.js:2:1: runs in the application's engine but not in this zephost "
                              "(SpiderMonkey 102): for each; ", 0), 0u) << errors[0];
    // Not wrong, only not runnable here: nothing counts as uncaught.
    EXPECT_EQ(world->uncaught_errors(), 0);
}

TEST_F(Language, CodeMadeFromStringsIsCheckedAndARefusalCanBeCaught)
{
    if (kRealEngine)
        GTEST_SKIP() << "nothing is checked before 1.8.5 itself runs code";
    ScriptObject &js = add();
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
    EXPECT_EQ(eval_ok(js, "eval('let z = 3; z') + Function('return (x => x)(1)')()"), "4");
}

TEST_F(Language, AByteOrderMarkIsNoPartOfTheScript)
{
    ScriptObject &js = add();
    EXPECT_EQ(eval_ok(js, "\xEF\xBB\xBF" "'after the mark'"), "after the mark");
    EXPECT_EQ(js.eval("\xEF\xBB\xBF" "nosuch;", "bom.js"), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("bom.js:1: ReferenceError", 0), 0u) << errors[0];
}

TEST_F(Language, ValuesAreWrittenReadably)
{
    ScriptObject &js = add();
    struct Case {
        const char *source;
        const char *shown;
    } cases[] = {
        {"'a \"b\"'", "\"a \\\"b\\\"\""},
        {"[1, 'two', [3, [4]], , null]", "[1, \"two\", [3, [4]], , null]"},
        {"({a: 1, 'b c': {d: [true]}})", "{a: 1, \"b c\": {d: [true]}}"},
        {"({})", "{}"},
        {"({a: {b: {c: {d: 1}}}})", "{a: {b: {c: [Object]}}}"},
        {"var o = {}; o.self = o; o", "{self: [Circular]}"},
        {"(function named() {})", "[Function: named]"},
        {"undefined", "undefined"},
        {"-0", "-0"},
        {"new Error('e')", "Error: e"},
        {"Object.create({inherited: 1})", "[object Object]"},
        {"({get bad() { throw 1; }})", "[object Object]"},
    };
    for (const Case &c : cases) {
        std::string shown;
        EXPECT_EQ(js.eval_readable(c.source, "repl", 1, shown), 0) << c.source;
        EXPECT_EQ(shown, c.shown) << c.source;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Language, AnUncaughtErrorIsReportedWithItsStack)
{
    ScriptObject &js = add();
    EXPECT_EQ(js.eval("function inner() {\n  throw new Error('deep');\n}\n(function () { inner(); })();",
                      "s.js"),
              1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "s.js:2: Error: deep\n"
              "    at inner (" + frame_place("s.js:2", 9) + ")\n"
              "    at " + frame_place("s.js:4", 16) + "\n"
              "    at " + frame_place("s.js:4", 27));
}

}  // namespace
