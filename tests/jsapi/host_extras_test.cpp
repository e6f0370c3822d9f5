/*
 * host_extras_test.cpp -- what the layer gives a host's own tools: the
 * engine's parser as Reflect.parse on a chosen global, whether a buffer is a
 * complete unit, the stack of the exception a reporter is told of, and the
 * drain of the Promise jobs.
 *
 *     build/bin/test_jsapi --gtest_filter='HostExtras*'
 */
#include "jsapi_fixture.h"

#include <cstring>
#include <string>

namespace {

using HostExtras = JsTest;

std::string g_stack; // what JS185_GetErrorStack gave inside the reporter
bool g_stack_seen = false;

void stack_reporter(JSContext *cx, const char *, JSErrorReport *)
{
    const char *stack = JS185_GetErrorStack(cx);
    g_stack_seen = stack != nullptr;
    g_stack = stack ? stack : "";
}

/* Counting can only start before the engine does: here it runs already, and
 * there is no coverage to give (zephost --coverage's test holds the counting). */
TEST_F(HostExtras, CodeCoverageIsRefusedOnceTheEngineRuns)
{
    EXPECT_FALSE(JS185_EnableCodeCoverage());
    bool called = false;
    auto sink = [](const char *, size_t, void *data) { *static_cast<bool *>(data) = true; };
    EXPECT_FALSE(JS185_GetCodeCoverage(sink, &called));
    EXPECT_FALSE(called);
}

TEST_F(HostExtras, ReflectParseOnlyWhereItIsDefined)
{
    EXPECT_EQ(eval_string("typeof Reflect.parse"), "undefined");
    JSObject *checker = nullptr;
    JSContext *other = new_context(&checker);
    ASSERT_TRUE(JS185_InitReflectParse(other, checker));
    jsval v = JSVAL_VOID;
    const char *src = "Reflect.parse('var f = x => x').body[0].declarations[0].init.type";
    ASSERT_TRUE(JS_EvaluateScript(other, checker, src, std::strlen(src), "p.js", 1, &v));
    EXPECT_EQ(text(v), "ArrowFunctionExpression");
    EXPECT_EQ(eval_string("typeof Reflect.parse"), "undefined"); // the test's own global has none
    EXPECT_FALSE(JS185_InitReflectParse(cx, nullptr));
    JS_DestroyContext(other);
}

TEST_F(HostExtras, CompilableUnitIsFalseOnlyWhileInputIsUnfinished)
{
    struct Case {
        const char *src;
        bool complete;
    } cases[] = {
        {"1 + 2", true},           {"function f() {", false},       {"var a = [1,\n2", false},
        {"'open string\n", true}, // a string cannot go on past a line end: complete
        {"var = ;", true},         {"if (x) {\n} else {\n}", true}, {"/* comment", false},
        {"var s = '\xe9';", true}, // a byte above 0x7F is a character, not broken UTF-8
    };
    for (const Case &c : cases)
        EXPECT_EQ(JS185_BufferIsCompilableUnit(cx, global, c.src, std::strlen(c.src)) != 0,
                  c.complete)
            << c.src;
    EXPECT_FALSE(JS_IsExceptionPending(cx));
}

TEST_F(HostExtras, TheReporterSeesTheStackOfTheException)
{
    JSErrorReporter old = JS_SetErrorReporter(cx, stack_reporter);
    const char *src = "function inner() {\n  throw new Error('deep');\n}\nfunction outer() { "
                      "inner(); }\nouter();";
    g_stack_seen = false;
    EXPECT_FALSE(JS_EvaluateScript(cx, global, src, std::strlen(src), "s.js", 1, nullptr));
    ASSERT_TRUE(g_stack_seen);
    EXPECT_EQ(g_stack, "inner@s.js:2:9\nouter@s.js:4:20\n@s.js:5:1\n");
    // A thrown value that is no Error: the stack where it was thrown.
    const char *plain = "function f() { throw 'text'; }\nf();";
    EXPECT_FALSE(JS_EvaluateScript(cx, global, plain, std::strlen(plain), "p.js", 1, nullptr));
    EXPECT_EQ(g_stack, "f@p.js:1:16\n@p.js:2:1\n");
    EXPECT_EQ(JS185_GetErrorStack(cx), nullptr); // outside the reporter
    JS_SetErrorReporter(cx, old);
}

TEST_F(HostExtras, PromiseJobsWaitForTheDrainAndRunInOrder)
{
    const char *src =
        "var log = [];"
        "Promise.resolve(1).then(function (v) { log.push('then ' + v); return v + 1; })"
        "    .then(function (v) { log.push('chained ' + v); });"
        "(async function () { log.push('async'); log.push('await ' + await 2); })();"
        "log.push('end');";
    ASSERT_TRUE(JS_EvaluateScript(cx, global, src, std::strlen(src), "jobs.js", 1, nullptr));
    EXPECT_EQ(eval_string("log.join()"), "async,end"); // nothing ran yet
    ASSERT_TRUE(JS185_RunPendingJobs(cx));
    EXPECT_EQ(eval_string("log.join()"), "async,end,then 1,await 2,chained 2");
    ASSERT_TRUE(JS185_RunPendingJobs(cx)); // an empty queue: nothing more
    EXPECT_EQ(eval_string("String(log.length)"), "5");
    EXPECT_FALSE(JS185_RunPendingJobs(nullptr));
    EXPECT_FALSE(JS_IsExceptionPending(cx));
}

} // namespace
