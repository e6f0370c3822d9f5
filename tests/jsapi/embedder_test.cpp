/*
 * embedder_test.cpp -- the calls a 1.8.5 embedder reaches for first:
 * compiled script objects, versions, compartment entry, JS_SameValue,
 * JS_ValueToSource, JSAutoByteString, flat strings, JSCLASS_GLOBAL_FLAGS
 * and JS_GET_CLASS, each used as a 1.8.5 program uses it.
 *
 *     build/bin/test_jsapi --gtest_filter='Embedder*'
 */
#include "jsapi_fixture.h"

#include <cstring>

namespace {

using Embedder = JsTest;

// The source is measured with strlen, so it ends at its first NUL. `line` is the number given to
// the first source line, and errors name the file "compiled.js". The returned object is not rooted
// here: a caller that keeps it across a collection must root it.
JSObject *compile(JSContext *cx, JSObject *obj, const char *src, unsigned line = 1)
{
    return JS_CompileScript(cx, obj, src, std::strlen(src), "compiled.js", line);
}

// The script counts its own runs in a global var. The first execution finds no number there and
// gives (0 + 1) * 10 = 10; the second finds 1 and gives 20.
TEST_F(Embedder, CompiledScriptRunsEachTimeItIsExecuted)
{
    JSObject *script =
        compile(cx, global, "var runs = (typeof runs == 'number' ? runs : 0) + 1; runs * 10");
    ASSERT_NE(script, nullptr);
    // Only this C++ local holds the script, so it is rooted before the explicit JS_GC. The root is
    // the local's address and has to be removed before the function returns.
    ASSERT_TRUE(JS_AddObjectRoot(cx, &script));
    EXPECT_NE(JS_GetScriptFromObject(script), nullptr);
    // An object that is no compiled script gives null.
    EXPECT_EQ(JS_GetScriptFromObject(global), nullptr);
    JS_GC(cx);
    for (int i = 1; i <= 2; i++) {
        jsval rval = JSVAL_VOID;
        ASSERT_TRUE(JS_ExecuteScript(cx, global, script, &rval));
        EXPECT_EQ(text(rval), std::to_string(i * 10));
    }
    JS_RemoveObjectRoot(cx, &script);
    // On an object scope: names resolve on the object first and it is `this`.
    jsval ov = eval("({k: 42})");
    JSObject *scope = JSVAL_TO_OBJECT(ov);
    // 42 * 10 + 42 + 2 = 464: `k` comes from the scope object, while `runs` is not on it and falls
    // through to the global, where the loop left 2.
    JSObject *scoped = compile(cx, scope, "this.k * 10 + k + runs");
    ASSERT_NE(scoped, nullptr);
    jsval rval = JSVAL_VOID;
    ASSERT_TRUE(JS_ExecuteScript(cx, scope, scoped, &rval));
    EXPECT_EQ(text(rval), "464");
}

TEST_F(Embedder, CompileErrorsAreReportedAtCompileTime)
{
    reports.clear();
    EXPECT_EQ(compile(cx, global, "var ok = 1;\nvar = broken;", 10), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file, "compiled.js");
    EXPECT_EQ(reports[0].line, 11u);
    // A runtime error waits for the execution, and is reported then.
    JSObject *script = compile(cx, global, "null.x");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(reports.size(), 1u);
    jsval rval;
    EXPECT_FALSE(JS_ExecuteScript(cx, global, script, &rval));
    EXPECT_EQ(reports.size(), 2u);
    // Executing an object that holds no script, here the global, fails.
    EXPECT_FALSE(JS_ExecuteScript(cx, global, global, &rval));
}

TEST_F(Embedder, VersionsAreKept)
{
    EXPECT_EQ(JS_GetVersion(cx), JSVERSION_DEFAULT);
    // JS_SetVersion returns the version it replaces, so each call checks what the one before it
    // stored.
    EXPECT_EQ(JS_SetVersion(cx, JSVERSION_1_8), JSVERSION_DEFAULT);
    EXPECT_EQ(JS_SetVersion(cx, JSVERSION_ECMA_5), JSVERSION_1_8);
    EXPECT_EQ(JS_GetVersion(cx), JSVERSION_LATEST);
    EXPECT_EQ(eval_int("[1, 2, 3].map(function (x) { return x * 2; })[2]"), 6);
}

TEST_F(Embedder, EnteringACompartment)
{
    JSObject *g2 = nullptr;
    JSContext *cx2 = new_context(&g2);
    {
        // The guard starts out not entered and leaves the compartment at the end of this block,
        // before cx2 runs its script.
        JSAutoEnterCompartment ac;
        EXPECT_FALSE(ac.entered());
        ASSERT_TRUE(ac.enter(cx, g2));
        EXPECT_TRUE(ac.entered());
        jsval v = INT_TO_JSVAL(3);
        ASSERT_TRUE(JS_SetProperty(cx, g2, "fromOne", &v));
    }
    jsval rval = JSVAL_VOID;
    const char *src = "fromOne + 1";
    ASSERT_TRUE(JS_EvaluateScript(cx2, g2, src, (uintN)std::strlen(src), "two.js", 1, &rval));
    EXPECT_EQ(text(rval), "4");
    // The C form has no guard: a non-null call must be handed back to
    // JS_LeaveCrossCompartmentCall. A null target gives null, leaving nothing to hand back.
    JSCrossCompartmentCall *call = JS_EnterCrossCompartmentCall(cx, g2);
    ASSERT_NE(call, nullptr);
    JS_LeaveCrossCompartmentCall(call);
    EXPECT_EQ(JS_EnterCrossCompartmentCall(cx, NULL), nullptr);
    JS_DestroyContext(cx2);
}

TEST_F(Embedder, SameValueAndSource)
{
    // Unlike ===, SameValue makes NaN equal to itself and tells 0 from -0. Two object literals are
    // two distinct objects.
    struct Case {
        const char *a;
        const char *b;
        bool same;
    } same_cases[] = {
        {"NaN", "NaN", true}, {"0", "-0", false},      {"'a'", "'a'", true},
        {"1", "1.0", true},   {"({})", "({})", false}, {"null", "undefined", false},
    };
    for (const Case &c : same_cases) {
        jsval a = eval(c.a);
        // `a` has to survive the evaluation of `b`, which can allocate and so collect.
        JS_AddValueRoot(cx, &a);
        jsval b = eval(c.b);
        // Neither JS_TRUE nor JS_FALSE, so a call that left it unset would fail the comparison
        // below.
        JSBool same = -1;
        ASSERT_TRUE(JS_SameValue(cx, a, b, &same));
        EXPECT_EQ(same, c.same ? JS_TRUE : JS_FALSE) << c.a << " " << c.b;
        JS_RemoveValueRoot(cx, &a);
    }
    // The source form keeps what plain string conversion loses: quotes around strings and the sign
    // of -0.
    struct Source {
        const char *expr;
        const char *want;
    } sources[] = {
        {"'a\"b'", "\"a\\\"b\""},
        {"({x: 1, y: [2]})", "({x:1, y:[2]})"},
        {"[1, 'z']", "[1, \"z\"]"},
        {"undefined", "(void 0)"},
        {"-0", "-0"},
    };
    for (const Source &s : sources) {
        JSString *str = JS_ValueToSource(cx, eval(s.expr));
        ASSERT_NE(str, nullptr) << s.expr;
        JSAutoByteString bytes(cx, str);
        EXPECT_STREQ(bytes.ptr(), s.want) << s.expr;
    }
}

TEST_F(Embedder, ByteStringsAndFlatStrings)
{
    JSString *str = JS_ValueToString(cx, eval("'ab' + 'cd'.repeat(2)"));
    ASSERT_NE(str, nullptr);
    {
        JSAutoByteString bytes;
        EXPECT_TRUE(!bytes);
        EXPECT_STREQ(bytes.encode(cx, str), "abcdcd");
        EXPECT_FALSE(!bytes);
        bytes.clear();
        EXPECT_EQ(bytes.ptr(), nullptr);
        // The holder takes ownership of the JS_strdup copy and frees it at the end of the block,
        // so no JS_free follows. It was cleared first because initBytes expects an empty holder.
        bytes.initBytes(JS_strdup(cx, "kept"));
        EXPECT_STREQ(bytes.ptr(), "kept");
    }
    JSFlatString *flat = JS_FlattenString(cx, str);
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(JS_FlatStringEqualsAscii(flat, "abcdcd"));
    EXPECT_FALSE(JS_FlatStringEqualsAscii(flat, "abcd"));
    // Flattening works in place: the flat string is the same string under another type.
    EXPECT_EQ(JS_FORGET_STRING_FLATNESS(flat), str);
    JSString *atom = JS_ValueToString(cx, eval("'xyz'"));
    // This macro only casts, so its argument must be flat already, as a plain literal is; the
    // concatenation above needed JS_FlattenString.
    EXPECT_TRUE(JS_FlatStringEqualsAscii(JS_ASSERT_STRING_IS_FLAT(atom), "xyz"));
}

JSClass flagged_global_class = {"global",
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

TEST_F(Embedder, GlobalClassFlagsAndGetClass)
{
    JSContext *c2 = JS_NewContext(rt, 8192);
    JSObject *g2 = JS_NewCompartmentAndGlobalObject(c2, &flagged_global_class, NULL);
    ASSERT_NE(g2, nullptr);
    ASSERT_TRUE(JS_InitStandardClasses(c2, g2));
    EXPECT_EQ(JS_GET_CLASS(c2, g2), &flagged_global_class);
    jsval rval = JSVAL_VOID;
    // 14 is the length of the script text.
    ASSERT_TRUE(JS_EvaluateScript(c2, g2, "Math.max(2, 5)", 14, "g.js", 1, &rval));
    EXPECT_EQ(rval, INT_TO_JSVAL(5));
    JS_DestroyContext(c2);
    JSObject *t = JS_NewObject(cx, &tracked_class, NULL, NULL);
    EXPECT_EQ(JS_GET_CLASS(cx, t), &tracked_class);
}

} // namespace
