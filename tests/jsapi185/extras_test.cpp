/*
 * extras_test.cpp -- jsapi_extras.h over SpiderMonkey 1.8.5 itself
 * (platform/jsapi/src185), as a host uses it: roots and collections
 * counted, the running script's place, interrupts from another thread, the
 * ignored-exception hook, an exception's stack in the reporter, compilable
 * units, the native stack quota, and what 1.8.5 cannot offer.
 *
 *     build-js185/bin/test_jsapi185 --gtest_filter='Extras185.*'
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "jsapi_extras.h"

namespace {

JSClass global_class = {"global",
                        JSCLASS_GLOBAL_FLAGS,
                        JS_PropertyStub,
                        JS_PropertyStub,
                        JS_PropertyStub,
                        JS_StrictPropertyStub,
                        JS_EnumerateStub,
                        JS_ResolveStub,
                        JS_ConvertStub,
                        JS_FinalizeStub,
                        JSCLASS_NO_OPTIONAL_MEMBERS};

/* One runtime for the process, served by the extras (they serve only one). */
JSRuntime *runtime()
{
    static JSRuntime *rt = [] {
        JSRuntime *made = JS_NewRuntime(32L * 1024L * 1024L);
        return made && JS185_ServeRuntime(made) ? made : nullptr;
    }();
    return rt;
}

std::vector<std::string> g_reports; /* FILE:LINE: MESSAGE, then the stack */

void reporter(JSContext *cx, const char *message, JSErrorReport *report)
{
    const char *stack = JS185_GetErrorStack(cx);
    g_reports.push_back(std::string(report && report->filename ? report->filename : "") + ":" +
                        std::to_string(report ? report->lineno : 0) + ": " +
                        (message ? message : "") + (stack ? "\n" + std::string(stack) : ""));
}

struct Ignored {
    std::string file;
    unsigned line;
    std::string message;
};
std::vector<Ignored> g_ignored;

void keep_ignored(JSContext *, const char *file, unsigned line, const char *message, void *)
{
    g_ignored.push_back(Ignored{file ? file : "(none)", line, message ? message : ""});
}

/* where() -> "FILE:LINE" of the running script, as the extras tell it. */
JSBool native_where(JSContext *cx, uintN, jsval *vp)
{
    char file[256];
    unsigned line = 0;
    std::string place = JS185_ScriptLocation(file, sizeof file, &line)
                            ? std::string(file) + ":" + std::to_string(line)
                            : "none";
    JS_SET_RVAL(cx, vp, STRING_TO_JSVAL(JS_NewStringCopyZ(cx, place.c_str())));
    return JS_TRUE;
}

/* clear(fn) -> calls fn and clears what it threw, as a module ignores a callback's exception. */
JSBool native_clear(JSContext *cx, uintN argc, jsval *vp)
{
    jsval rval = JSVAL_VOID;
    if (argc > 0 &&
        !JS_CallFunctionValue(cx, JS_GetGlobalObject(cx), JS_ARGV(cx, vp)[0], 0, nullptr, &rval))
        JS_ClearPendingException(cx);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

/* reenter(fn) -> fn() through a native: script and native calls nest on the C stack. */
JSBool native_reenter(JSContext *cx, uintN argc, jsval *vp)
{
    jsval rval = JSVAL_VOID;
    if (argc < 1 ||
        !JS_CallFunctionValue(cx, JS_GetGlobalObject(cx), JS_ARGV(cx, vp)[0], 0, nullptr, &rval))
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, rval);
    return JS_TRUE;
}

JSFunctionSpec natives[] = {JS_FS("where", native_where, 0, 0), JS_FS("clear", native_clear, 1, 0),
                            JS_FS("reenter", native_reenter, 1, 0), JS_FS_END};

class Extras185 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(runtime(), nullptr);
        cx = JS_NewContext(runtime(), 8192);
        ASSERT_NE(cx, nullptr);
        JS_BeginRequest(cx);
        JS_SetErrorReporter(cx, reporter);
        global = JS_NewCompartmentAndGlobalObject(cx, &global_class, nullptr);
        ASSERT_NE(global, nullptr);
        ASSERT_TRUE(JS_InitStandardClasses(cx, global));
        ASSERT_TRUE(JS_DefineFunctions(cx, global, natives));
        g_reports.clear();
        g_ignored.clear();
    }

    void TearDown() override
    {
        JS185_SetIgnoredExceptionHook(nullptr, nullptr);
        JS_EndRequest(cx);
        JS_DestroyContext(cx);
    }

    /* The script's completion value as text; "" and false when it failed. */
    bool run(const std::string &source, std::string *text = nullptr, const char *file = "t.js")
    {
        jsval v = JSVAL_VOID;
        if (!JS_EvaluateScript(cx, global, source.data(), static_cast<uintN>(source.size()), file,
                               1, &v))
            return false;
        if (text) {
            JSString *str = JS_ValueToString(cx, v);
            char *bytes = str ? JS_EncodeString(cx, str) : nullptr;
            *text = bytes ? bytes : "";
            JS_free(cx, bytes);
        }
        return true;
    }

    JSContext *cx = nullptr;
    JSObject *global = nullptr;
};

TEST_F(Extras185, RootsAndCollectionsAreCounted)
{
    size_t roots = JS185_RootCount();
    jsval v = JSVAL_VOID;
    JSObject *obj = nullptr;
    ASSERT_TRUE(JS_AddValueRoot(cx, &v));
    ASSERT_TRUE(JS_AddObjectRoot(cx, &obj));
    EXPECT_EQ(JS185_RootCount(), roots + 2);
    JS_RemoveValueRoot(cx, &v);
    EXPECT_EQ(JS185_RootCount(), roots + 1);
    JS_RemoveObjectRoot(cx, &obj);
    EXPECT_EQ(JS185_RootCount(), roots);

    uint64_t collections = JS185_CollectionCount();
    JS_GC(cx);
    JS_GC(cx);
    EXPECT_EQ(JS185_CollectionCount(), collections + 2);
}

TEST_F(Extras185, TheInnermostScriptsPlaceIsKnownOnlyWhileOneRuns)
{
    char file[64];
    unsigned line = 0;
    EXPECT_FALSE(JS185_ScriptLocation(file, sizeof file, &line));
    std::string text;
    ASSERT_TRUE(run("var a = 1;\nfunction f() {\n  return where();\n}\n[where(), f(), "
                    "eval('where()')].join(' ')",
                    &text, "place.js"));
    // eval's code is placed in its caller's file, at the line of its caller.
    EXPECT_EQ(text, "place.js:5 place.js:3 place.js:5");
    EXPECT_FALSE(JS185_ScriptLocation(file, sizeof file, &line));
}

JSBool stop_when_asked(void *data)
{
    return static_cast<std::atomic<bool> *>(data)->load() ? JS_FALSE : JS_TRUE;
}

TEST_F(Extras185, AnInterruptFromAnotherThreadStopsALoopWithNothingToCatch)
{
    std::atomic<bool> stop{false};
    JS185_SetInterruptHandler(stop_when_asked, &stop);
    JS185_Interrupter *engine = JS185_GetInterrupter();
    ASSERT_NE(engine, nullptr);
    std::thread watcher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.store(true);
        JS185_RequestInterrupt(engine);
    });
    auto start = std::chrono::steady_clock::now();
    bool ok = run("var caught = false; try { while (true) {} } catch (e) { caught = true; }");
    watcher.join();
    JS185_SetInterruptHandler(nullptr, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(JS_IsExceptionPending(cx));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    std::string caught;
    ASSERT_TRUE(run("caught", &caught));
    EXPECT_EQ(caught, "false");
    // With the handler gone an interrupt lets the script go on.
    JS185_RequestInterrupt(engine);
    EXPECT_TRUE(run("for (var i = 0; i < 100000; i++) {}"));
}

TEST_F(Extras185, ClearsFromOutsideTheEngineAreHeardWithThePlaceAndTextOfWhatWasThrown)
{
    JS185_SetIgnoredExceptionHook(keep_ignored, nullptr);
    ASSERT_TRUE(run("clear(function () {\n  throw new TypeError('typed');\n});\n"
                    "clear(function () { throw 'plain'; });\n"
                    "clear(function () { nosuch(); });\n"
                    "clear(function () { return 1; });",
                    nullptr, "ig.js"));
    ASSERT_EQ(g_ignored.size(), 3u);
    EXPECT_EQ(g_ignored[0].file + ":" + std::to_string(g_ignored[0].line), "ig.js:2");
    EXPECT_EQ(g_ignored[0].message, "TypeError: typed");
    // A value that is no Error has no place of its own: where the script is.
    EXPECT_EQ(g_ignored[1].file + ":" + std::to_string(g_ignored[1].line), "ig.js:4");
    EXPECT_EQ(g_ignored[1].message, "uncaught exception: plain");
    EXPECT_EQ(g_ignored[2].message, "ReferenceError: nosuch is not defined");
    EXPECT_FALSE(JS_IsExceptionPending(cx));
    EXPECT_TRUE(g_reports.empty());

    // The engine's own clear, when it reports an uncaught error, is not heard of.
    g_ignored.clear();
    EXPECT_FALSE(run("throw new Error('reported');", nullptr, "rep.js"));
    EXPECT_TRUE(g_ignored.empty());
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].rfind("rep.js:1: Error: reported", 0), 0u) << g_reports[0];

    // Without a hook a clear is only a clear.
    JS185_SetIgnoredExceptionHook(nullptr, nullptr);
    ASSERT_TRUE(run("clear(function () { throw 1; })"));
    EXPECT_TRUE(g_ignored.empty());
}

TEST_F(Extras185, TheReporterSeesTheStackOfTheExceptionWithoutArgumentsOrColumns)
{
    EXPECT_FALSE(run("function inner(a, b) {\n  throw new Error('deep');\n}\n"
                     "function outer() { inner(1, 'x@y'); }\nouter();",
                     nullptr, "s.js"));
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "s.js:2: Error: deep\ninner@s.js:2\nouter@s.js:4\n@s.js:5\n");
    EXPECT_EQ(JS185_GetErrorStack(cx), nullptr) << "outside a reporter";
    // An error raised outside every script has no stack.
    g_reports.clear();
    JS_ReportError(cx, "from the host");
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], ":0: from the host");
}

TEST_F(Extras185, CompilableUnitsAndWhatTheEngineCannotOffer)
{
    struct {
        const char *text;
        bool complete;
    } cases[] = {
        {"var a = 1;", true},
        {"function f() {", false},
        {"var a = [1,\n2", false},
        {"'open string\n", true}, // a string cannot go on past a line end: complete
        {"var = ;", true},        // an error of another kind: compile it to see
        {"if (a) {\n  b();\n}", true},
        {"/* comment", false},
        {"var s = '\xe9';", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JS185_BufferIsCompilableUnit(cx, global, c.text, std::strlen(c.text)) != 0,
                  c.complete)
            << c.text;
    EXPECT_FALSE(JS_IsExceptionPending(cx));

    EXPECT_FALSE(JS185_InitReflectParse(cx, global));
    JS_ClearPendingException(cx);
    JS185_SetStressInterval(1);
    EXPECT_EQ(JS185_StressInterval(), 0u) << "1.8.5 has JS_SetGCZeal in debug builds only";
}

TEST_F(Extras185, EndlessReentryThroughANativeStopsAtTheStackQuota)
{
    std::string text;
    ASSERT_TRUE(run("var depth = 0;\nfunction down() { depth++; return reenter(down); }\n"
                    "var r; try { down(); } catch (e) { r = String(e); }\nr + ' ' + (depth > 100)",
                    &text));
    EXPECT_EQ(text, "InternalError: too much recursion true");
}

} // namespace
