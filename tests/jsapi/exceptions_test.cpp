/*
 * exceptions_test.cpp -- uncaught exceptions as 1.8.5 has them: a failed
 * script-running call made while no script runs is reported and cleared
 * (unless JSOPTION_DONT_REPORT_UNCAUGHT), one made while a script runs
 * leaves its exception pending for the caller; the options calls and
 * JS_IsRunning; the ignored-exception hook, told of JS_ClearPendingException
 * and of the exceptions the layer clears when a native or hook returns
 * JS_TRUE with one pending.
 *
 *     build/bin/test_jsapi --gtest_filter='Exceptions*'
 */
#include "jsapi_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Exceptions = JsTest;

struct Ignored {
    std::string file;
    unsigned line;
    std::string message;
};
std::vector<Ignored> g_ignored;

void keep_ignored(JSContext *, const char *file, unsigned line, const char *message, void *data)
{
    auto *seen = static_cast<std::vector<Ignored> *>(data);
    seen->push_back({file ? file : "<none>", line, message ? message : "<none>"});
}

/* Installs the hook for one test and takes it away after. */
struct HookGuard {
    HookGuard()
    {
        g_ignored.clear();
        JS185_SetIgnoredExceptionHook(keep_ignored, &g_ignored);
    }
    ~HookGuard() { JS185_SetIgnoredExceptionHook(nullptr, nullptr); }
};

/* The script-running calls, each made to fail by a function that throws
 * "thrown <kind>" (the script global `boom`). */
enum CallKind { kEvalGlobal, kEvalObject, kCallName, kCallValue, kCallFunction, kKinds };
const char *const kKindNames[kKinds] = {"JS_EvaluateScript (global)", "JS_EvaluateScript (object)",
                                        "JS_CallFunctionName", "JS_CallFunctionValue",
                                        "JS_CallFunction"};

JSBool failing_call(JSContext *cx, JSObject *global, int kind)
{
    jsval rval = JSVAL_VOID;
    jsval fval = JSVAL_VOID;
    const char src[] = "boom()";
    switch (kind) {
    case kEvalGlobal:
        return JS_EvaluateScript(cx, global, src, (uintN)std::strlen(src), "calls.js", 3, &rval);
    case kEvalObject: {
        JSObject *obj = JS_NewObject(cx, NULL, NULL, NULL);
        return JS_EvaluateScript(cx, obj, src, (uintN)std::strlen(src), "calls.js", 3, &rval);
    }
    case kCallName:
        return JS_CallFunctionName(cx, global, "boom", 0, NULL, &rval);
    case kCallValue:
        JS_GetProperty(cx, global, "boom", &fval);
        return JS_CallFunctionValue(cx, global, fval, 0, NULL, &rval);
    default:
        JS_GetProperty(cx, global, "boom", &fval);
        return JS_CallFunction(cx, global, JS_ValueToFunction(cx, fval), 0, NULL, &rval);
    }
}

/* What a nested call saw: pending after it failed, reports made by then, running. */
struct Nested {
    bool failed, pending, running;
    size_t reports;
};
Nested g_nested;

/* nested(kind) -> fails with the exception of the failing call, left pending. */
JSBool native_nested(JSContext *cx, uintN argc, jsval *vp)
{
    g_nested.running = JS_IsRunning(cx);
    size_t before = g_test->reports.size();
    g_nested.failed = !failing_call(cx, JS_GetGlobalObject(cx), JSVAL_TO_INT(JS_ARGV(cx, vp)[0]));
    g_nested.pending = JS_IsExceptionPending(cx);
    g_nested.reports = g_test->reports.size() - before;
    return g_nested.pending ? JS_FALSE : JS_TRUE;
}

/* leave(v) -> true, with v left pending as an exception (a native's mistake). */
JSBool native_leave(JSContext *cx, uintN argc, jsval *vp)
{
    JS_SetPendingException(cx, JS_ARGV(cx, vp)[0]);
    JS_SET_RVAL(cx, vp, JSVAL_TRUE);
    return JS_TRUE;
}

/* A class whose getProperty hook calls the script's `boom` and returns JS_TRUE. */
JSBool leaky_get(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    jsval rval = JSVAL_VOID;
    JS_CallFunctionName(cx, JS_GetGlobalObject(cx), "boom", 0, NULL, &rval);
    *vp = INT_TO_JSVAL(7);
    return JS_TRUE;
}

JSClass leaky_class = {"Leaky",
                       0,
                       JS_PropertyStub,       /* addProperty */
                       JS_PropertyStub,       /* delProperty */
                       leaky_get,             /* getProperty */
                       JS_StrictPropertyStub, /* setProperty */
                       JS_EnumerateStub,      /* enumerate */
                       JS_ResolveStub,        /* resolve */
                       JS_ConvertStub,        /* convert */
                       JS_FinalizeStub,       /* finalize */
                       JSCLASS_NO_OPTIONAL_MEMBERS};

void define_boom(JsTest *t) { t->eval("function boom() { throw new Error('thrown'); }"); }

TEST_F(Exceptions, OutermostFailureIsReportedAndCleared)
{
    define_boom(this);
    EXPECT_FALSE(JS_IsRunning(cx));
    for (int kind = 0; kind < kKinds; kind++) {
        SCOPED_TRACE(kKindNames[kind]);
        reports.clear();
        EXPECT_FALSE(failing_call(cx, global, kind));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, "Error: thrown");
        EXPECT_EQ(reports[0].file, "test.js");
        EXPECT_EQ(reports[0].line, 1u);
        EXPECT_TRUE(reports[0].flags & JSREPORT_EXCEPTION);
        EXPECT_FALSE(JS_IsExceptionPending(cx));
    }
}

TEST_F(Exceptions, DontReportUncaughtLeavesItPendingAtTheOutermostCall)
{
    define_boom(this);
    JS_SetOptions(cx, JSOPTION_DONT_REPORT_UNCAUGHT);
    for (int kind = 0; kind < kKinds; kind++) {
        SCOPED_TRACE(kKindNames[kind]);
        reports.clear();
        EXPECT_FALSE(failing_call(cx, global, kind));
        EXPECT_TRUE(reports.empty());
        ASSERT_TRUE(JS_IsExceptionPending(cx));
        jsval exn = JSVAL_VOID;
        ASSERT_TRUE(JS_GetPendingException(cx, &exn));
        EXPECT_EQ(text(exn), "Error: thrown");
        // The host may still report it itself.
        EXPECT_TRUE(JS_ReportPendingException(cx));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, "Error: thrown");
        EXPECT_FALSE(JS_IsExceptionPending(cx));
    }
    // The option is the context's own: another context still reports.
    JSObject *other_global = nullptr;
    JSContext *other = new_context(&other_global);
    reports.clear();
    const char src[] = "throw 1";
    jsval rval;
    EXPECT_FALSE(JS_EvaluateScript(other, other_global, src, 7, "o.js", 1, &rval));
    EXPECT_EQ(reports.size(), 1u);
    JS_DestroyContext(other);
}

TEST_F(Exceptions, WhileAScriptRunsTheExceptionStaysPendingForTheCaller)
{
    define_boom(this);
    JS_DefineFunction(cx, global, "nested", native_nested, 1, 0);
    for (int kind = 0; kind < kKinds; kind++) {
        SCOPED_TRACE(kKindNames[kind]);
        g_nested = {};
        reports.clear();
        std::string src =
            "try { nested(" + std::to_string(kind) + "); 'not thrown' } catch (e) { e.message }";
        EXPECT_EQ(eval_string(src.c_str()), "thrown") << "the script catches it";
        EXPECT_TRUE(g_nested.running);
        EXPECT_TRUE(g_nested.failed);
        EXPECT_TRUE(g_nested.pending) << "pending for the native that made the call";
        EXPECT_EQ(g_nested.reports, 0u) << "not reported while the script runs";
        EXPECT_TRUE(reports.empty());
    }
    EXPECT_FALSE(JS_IsRunning(cx));
}

TEST_F(Exceptions, OptionsAreKeptWithTheirOldValueReturned)
{
    EXPECT_EQ(JS_GetOptions(cx), 0u);
    // Every option is kept, also those that mean nothing on this engine.
    uint32 all = JSOPTION_STRICT | JSOPTION_WERROR | JSOPTION_VAROBJFIX | JSOPTION_COMPILE_N_GO |
                 JSOPTION_XML | JSOPTION_JIT | JSOPTION_METHODJIT | JSOPTION_METHODJIT_ALWAYS;
    EXPECT_EQ(JS_SetOptions(cx, all), 0u);
    EXPECT_EQ(JS_GetOptions(cx), all);
    EXPECT_EQ(JS_SetOptions(cx, JSOPTION_VAROBJFIX | JS_BIT(20)), all);
    EXPECT_EQ(JS_GetOptions(cx), (uint32)JSOPTION_VAROBJFIX)
        << "bits outside JSALLOPTION_MASK are dropped";
    EXPECT_EQ(JS_ToggleOptions(cx, JSOPTION_VAROBJFIX | JSOPTION_DONT_REPORT_UNCAUGHT),
              (uint32)JSOPTION_VAROBJFIX);
    EXPECT_EQ(JS_GetOptions(cx), (uint32)JSOPTION_DONT_REPORT_UNCAUGHT);
    EXPECT_EQ(JS_ToggleOptions(cx, JSOPTION_DONT_REPORT_UNCAUGHT),
              (uint32)JSOPTION_DONT_REPORT_UNCAUGHT);
    EXPECT_EQ(JS_GetOptions(cx), 0u);
    // 1.8.5's numbers, which compiled hosts pass as they are.
    EXPECT_EQ(JSOPTION_DONT_REPORT_UNCAUGHT, 0x100u);
    EXPECT_EQ(JSOPTION_VAROBJFIX, 0x4u);
    EXPECT_EQ(JSOPTION_METHODJIT, 0x4000u);
    EXPECT_EQ(JSALLOPTION_MASK, 0x1FFFFu);
}

TEST_F(Exceptions, ClearingAPendingExceptionTellsTheHook)
{
    HookGuard hook;
    JS_ClearPendingException(cx);
    EXPECT_TRUE(g_ignored.empty()) << "nothing pending, nothing told";
    JS_SetOptions(cx, JSOPTION_DONT_REPORT_UNCAUGHT);
    EXPECT_FALSE(try_eval("var a = 1;\nthrow new RangeError('cleared');", NULL, "c.js", 4));
    JS_ClearPendingException(cx);
    EXPECT_FALSE(JS_IsExceptionPending(cx));
    ASSERT_EQ(g_ignored.size(), 1u);
    EXPECT_EQ(g_ignored[0].file, "c.js");
    EXPECT_EQ(g_ignored[0].line, 5u);
    EXPECT_EQ(g_ignored[0].message, "RangeError: cleared");
    EXPECT_TRUE(reports.empty()) << "an ignored exception is not reported";
    // A report is not an ignored exception.
    JS_SetOptions(cx, 0);
    EXPECT_FALSE(try_eval("throw 2", NULL, "c.js", 1));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(g_ignored.size(), 1u);
}

TEST_F(Exceptions, NativeOrHookReturningTrueWithOnePendingIsClearedAndTold)
{
    HookGuard hook;
    define_boom(this);
    JS_DefineFunction(cx, global, "leave", native_leave, 1, 0);
    JSObject *leaky = JS_NewObject(cx, &leaky_class, NULL, NULL);
    ASSERT_NE(leaky, nullptr);
    jsval lv = OBJECT_TO_JSVAL(leaky);
    JS_SetProperty(cx, global, "leaky", &lv);
    struct Case {
        const char *script;
        const char *result;
        const char *message;
    } cases[] = {
        {"leave(new TypeError('left')) && 'went on'", "went on", "TypeError: left"},
        {"try { leave('a string'); 'went on' } catch (e) { 'caught' }", "went on",
         "uncaught exception: a string"},
        {"String(leaky.anything)", "7", "Error: thrown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        g_ignored.clear();
        reports.clear();
        EXPECT_EQ(eval_string(c.script), c.result);
        ASSERT_EQ(g_ignored.size(), 1u);
        EXPECT_EQ(g_ignored[0].message, c.message);
        EXPECT_EQ(g_ignored[0].file, "test.js");
        EXPECT_EQ(g_ignored[0].line, 1u);
        EXPECT_TRUE(reports.empty());
        EXPECT_FALSE(JS_IsExceptionPending(cx));
    }
    // Without a hook the exception is still cleared.
    JS185_SetIgnoredExceptionHook(nullptr, nullptr);
    EXPECT_EQ(eval_string("leave(1) && 'went on'"), "went on");
    EXPECT_TRUE(reports.empty());
}

} // namespace
