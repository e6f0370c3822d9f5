/*
 * watch_test.cpp -- the place of the running script frame and interrupts
 * requested from another thread, as a host watching a script uses them.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "jsapi_fixture.h"

namespace {

/* where() -> "FILE:LINE" of the innermost script frame, or "none". */
JSBool where(JSContext *cx, uintN, jsval *vp)
{
    char file[64];
    unsigned line = 0;
    std::string text = JS185_ScriptLocation(file, sizeof file, &line)
                           ? std::string(file) + ":" + std::to_string(line)
                           : "none";
    JSString *s = JS_NewStringCopyZ(cx, text.c_str());
    if (!s)
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, STRING_TO_JSVAL(s));
    return JS_TRUE;
}

struct Served {
    std::atomic<int> calls{0};
    JSBool answer = JS_FALSE;
};

JSBool on_interrupt(void *data)
{
    auto *s = static_cast<Served *>(data);
    s->calls++;
    return s->answer;
}

} // namespace

TEST_F(JsTest, ScriptLocationNamesTheCallingLineAndNothingOutsideScripts)
{
    ASSERT_TRUE(JS_DefineFunction(cx, global, "where", where, 0, 0));
    jsval v = JSVAL_VOID;
    const char src[] =
        "var a = 1;\n\nvar w = where();\n(function () {\n  return w + ' ' + where();\n})()";
    ASSERT_TRUE(JS_EvaluateScript(cx, global, src, sizeof src - 1, "loc.js", 10, &v));
    EXPECT_EQ(text(v), "loc.js:12 loc.js:14");
    // A long name is cut to the buffer, still ended.
    std::string long_name(200, 'n');
    ASSERT_TRUE(JS_EvaluateScript(cx, global, "where()", 7, long_name.c_str(), 1, &v));
    EXPECT_EQ(text(v), long_name.substr(0, 63) + ":1");
    EXPECT_FALSE(JS185_ScriptLocation(nullptr, 0, nullptr));
    // Code that eval and Function run is placed at its caller's file, its lines
    // counted from the caller's line through every level of nesting; so is a
    // script run with an object as scope.
    const char evals[] =
        "var a = [];\n\na.push(eval('1;\\n where()'));\n"
        "a.push(Function('return where()')());\na.push(eval('eval(\"where()\")'));\n"
        "a.push(eval('1;\\n eval(\"\\\\n\\\\n where()\")'));\na.join(' ')";
    ASSERT_TRUE(JS_EvaluateScript(cx, global, evals, sizeof evals - 1, "e.js", 1, &v));
    EXPECT_EQ(text(v), "e.js:4 e.js:4 e.js:5 e.js:9"); // nested: 6, + 1, + 2
    JSObject *scope = JS_NewObject(cx, nullptr, nullptr, nullptr);
    ASSERT_NE(scope, nullptr);
    ASSERT_TRUE(JS_EvaluateScript(cx, scope, "\n\nwhere()", 9, "scoped.js", 7, &v));
    EXPECT_EQ(text(v), "scoped.js:9");
}

TEST_F(JsTest, AnInterruptFromAnotherThreadStopsALoopingScript)
{
    Served served;
    JS185_SetInterruptHandler(on_interrupt, &served);
    JS185_Interrupter *who = JS185_GetInterrupter();
    ASSERT_NE(who, nullptr);
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            JS185_RequestInterrupt(who);
        }
    });
    JSBool ok = try_eval("var n = 0; for (;;) n++;");
    done = true;
    watcher.join();
    EXPECT_FALSE(ok);
    EXPECT_GE(served.calls.load(), 1);
    EXPECT_FALSE(JS_IsExceptionPending(cx)) << "nothing a script could catch";

    // A handler that answers true lets the script go on; none does nothing.
    served.answer = JS_TRUE;
    int before = served.calls;
    JS185_RequestInterrupt(who);
    EXPECT_EQ(eval_int("var k = 0; for (var i = 0; i < 100000; i++) k++; k"), 100000);
    EXPECT_EQ(served.calls, before + 1);
    JS185_SetInterruptHandler(nullptr, nullptr);
    JS185_RequestInterrupt(who);
    EXPECT_EQ(eval_int("var m = 0; for (var j = 0; j < 1000; j++) m++; m"), 1000);
    JS185_RequestInterrupt(nullptr); // ignored
}

namespace {

JSClass plain_global_class = {"global",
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

} // namespace

// Each runtime is its own engine: one made again on the same thread takes
// its interrupt handler and serves interrupts as the first did.  On a thread
// of its own, apart from the fixture's runtime.
TEST(Interrupts, ARuntimeMadeAgainOnTheSameThreadIsInterrupted)
{
    std::vector<std::string> failures;
    std::thread runner([&] {
        for (int round = 0; round < 2; ++round) {
            std::string at = "round " + std::to_string(round) + ": ";
            JSRuntime *rt = JS_NewRuntime(8L * 1024 * 1024);
            JSContext *c = rt ? JS_NewContext(rt, 8192) : nullptr;
            JSObject *g =
                c ? JS_NewCompartmentAndGlobalObject(c, &plain_global_class, NULL) : nullptr;
            if (!g || !JS_InitStandardClasses(c, g)) {
                failures.push_back(at + "no runtime");
                return;
            }
            Served served;
            JS185_SetInterruptHandler(on_interrupt, &served);
            JS185_Interrupter *who = JS185_GetInterrupter();
            JS185_RequestInterrupt(who);
            jsval v = JSVAL_VOID;
            // Long enough that only the interrupt ends it in time, short enough not to hang.
            const char loop[] = "var i = 0; while (i < 3e8) i++;";
            if (JS_EvaluateScript(c, g, loop, sizeof loop - 1, "loop.js", 1, &v))
                failures.push_back(at + "the loop ended by itself");
            if (served.calls.load() < 1)
                failures.push_back(at + "the handler never ran");
            JS185_SetInterruptHandler(nullptr, nullptr);
            JS_DestroyContext(c);
            JS_DestroyRuntime(rt);
        }
    });
    runner.join();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}
