/*
 * failures_test.cpp -- the calls that run no script of their own (property,
 * element, array, definition and conversion calls), made to fail as a 1.8.5
 * host makes them fail: an exception thrown by script code they ran stays
 * pending for the host, also at the outermost level; an error raised while
 * no script ran (a value of the wrong type, a hook's JS_ReportError, also
 * calling a value that is no function) is reported and cleared at once,
 * whatever the options; inside a native both stay pending for the native.
 *
 *     build/bin/test_jsapi --gtest_filter='Failures*'
 */
#include "jsapi_fixture.h"

#include <string>

namespace {

using Failures = JsTest;

/* getProperty and setProperty hooks that refuse with JS_ReportError. */
JSBool refuse_get(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    JS_ReportError(cx, "hook says no");
    return JS_FALSE;
}

JSBool refuse_set(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp)
{
    JS_ReportError(cx, "hook says no");
    return JS_FALSE;
}

JSClass refusing_class = {"Refusing",
                          0,
                          JS_PropertyStub,
                          JS_PropertyStub,
                          refuse_get,
                          refuse_set,
                          JS_EnumerateStub,
                          JS_ResolveStub,
                          JS_ConvertStub,
                          JS_FinalizeStub,
                          JSCLASS_NO_OPTIONAL_MEMBERS};

/* JS_ConstructObject runs the global constructor of the class's name. */
JSClass thrower_class = {"Thrower",
                         0,
                         JS_PropertyStub,
                         JS_PropertyStub,
                         JS_PropertyStub,
                         JS_StrictPropertyStub,
                         JS_EnumerateStub,
                         JS_ResolveStub,
                         JS_ConvertStub,
                         JS_FinalizeStub,
                         JSCLASS_NO_OPTIONAL_MEMBERS};

/* A getter op that throws a value of its own, as a host's op may. */
JSBool throwing_op(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    JS_SetPendingException(cx, INT_TO_JSVAL(5));
    return JS_FALSE;
}

JSBool noop_native(JSContext *cx, uintN argc, jsval *vp) { return JS_TRUE; }

/* The object value v as an object (null for a primitive). */
JSObject *O(jsval v) { return JSVAL_IS_PRIMITIVE(v) ? nullptr : JSVAL_TO_OBJECT(v); }

/* One call made to fail on the value its fixture script gives. */
struct Row {
    const char *call;
    const char *fixture; /* a script expression; null: none */
    JSBool (*fail)(JSContext *cx, jsval v);
    const char *thrown; /* what stays pending; null: an error raised outside script */
};

const Row kRows[] = {
    // Thrown by script code the call ran: left pending for the host.
    {"JS_GetProperty", "({get x() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         jsval r;
         return JS_GetProperty(cx, O(v), "x", &r);
     },
     "Error: from script"},
    {"JS_SetProperty", "({set x(v) { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         jsval r = JSVAL_ONE;
         return JS_SetProperty(cx, O(v), "x", &r);
     },
     "Error: from script"},
    {"JS_HasProperty", "new Proxy({}, {has() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         JSBool f;
         return JS_HasProperty(cx, O(v), "x", &f);
     },
     "Error: from script"},
    {"JS_DeleteProperty", "new Proxy({}, {deleteProperty() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) { return JS_DeleteProperty(cx, O(v), "x"); }, "Error: from script"},
    {"JS_GetPropertyAttributes",
     "new Proxy({}, {getOwnPropertyDescriptor() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         uintN a;
         JSBool f;
         return JS_GetPropertyAttributes(cx, O(v), "x", &a, &f);
     },
     "Error: from script"},
    {"JS_SetPropertyAttributes",
     "new Proxy({}, {getOwnPropertyDescriptor() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         JSBool f;
         return JS_SetPropertyAttributes(cx, O(v), "x", 0, &f);
     },
     "Error: from script"},
    {"JS_DefineProperty", "new Proxy({}, {defineProperty() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         return JS_DefineProperty(cx, O(v), "x", JSVAL_ONE, NULL, NULL, 0);
     },
     "Error: from script"},
    {"JS_DefineFunction", "new Proxy({}, {defineProperty() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         return (JSBool)(JS_DefineFunction(cx, O(v), "f", noop_native, 0, 0) != NULL);
     },
     "Error: from script"},
    {"JS_GetElement", "({get 0() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         jsval r;
         return JS_GetElement(cx, O(v), 0, &r);
     },
     "Error: from script"},
    {"JS_SetElement", "({set 0(v) { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         jsval r = JSVAL_ONE;
         return JS_SetElement(cx, O(v), 0, &r);
     },
     "Error: from script"},
    {"JS_GetArrayLength", "new Proxy([], {get() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         jsuint n;
         return JS_GetArrayLength(cx, O(v), &n);
     },
     "Error: from script"},
    {"JS_ValueToString", "({toString() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) { return (JSBool)(JS_ValueToString(cx, v) != NULL); },
     "Error: from script"},
    {"JS_ValueToNumber", "({valueOf() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         jsdouble d;
         return JS_ValueToNumber(cx, v, &d);
     },
     "Error: from script"},
    {"JS_ValueToECMAInt32", "({valueOf() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         int32 i;
         return JS_ValueToECMAInt32(cx, v, &i);
     },
     "Error: from script"},
    {"JS_ConvertValue", "({valueOf() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         jsval r;
         return JS_ConvertValue(cx, v, JSTYPE_NUMBER, &r);
     },
     "Error: from script"},
    {"JS_ValueToId", "({toString() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) {
         jsid id;
         return JS_ValueToId(cx, v, &id);
     },
     "Error: from script"},
    {"JS_ValueToSource", "({toSource() { throw new Error('from script'); }})",
     [](JSContext *cx, jsval v) { return (JSBool)(JS_ValueToSource(cx, v) != NULL); },
     "Error: from script"},
    {"JS_ConstructObject", "Thrower = function () { throw new Error('from script'); }",
     [](JSContext *cx, jsval v) {
         return (JSBool)(JS_ConstructObject(cx, &thrower_class, NULL, NULL) != NULL);
     },
     "Error: from script"},
    // Thrown by a host's op with JS_SetPendingException: left pending too.
    {"JS_GetProperty (op throws)", nullptr,
     [](JSContext *cx, jsval) -> JSBool {
         JSObject *obj = JS_NewObject(cx, NULL, NULL, NULL);
         jsval r;
         return JS_DefineProperty(cx, obj, "x", JSVAL_VOID, throwing_op, NULL, 0) &&
                JS_GetProperty(cx, obj, "x", &r);
     },
     "5"},
    // Raised while no script ran: reported at once.
    {"JS_ValueToFunction", "1",
     [](JSContext *cx, jsval v) { return (JSBool)(JS_ValueToFunction(cx, v) != NULL); }, nullptr},
    {"JS_ValueToString (no conversion)", "Object.create(null)",
     [](JSContext *cx, jsval v) { return (JSBool)(JS_ValueToString(cx, v) != NULL); }, nullptr},
    {"JS_ValueToNumber (no conversion)", "Object.create(null)",
     [](JSContext *cx, jsval v) {
         jsdouble d;
         return JS_ValueToNumber(cx, v, &d);
     },
     nullptr},
    {"JS_DefineProperty (frozen)", "Object.freeze({})",
     [](JSContext *cx, jsval v) {
         return JS_DefineProperty(cx, O(v), "x", JSVAL_ONE, NULL, NULL, 0);
     },
     nullptr},
    // A script-running call that fails before any script runs.
    {"JS_CallFunctionValue (no function)", "1",
     [](JSContext *cx, jsval v) {
         jsval r;
         return JS_CallFunctionValue(cx, JS_GetGlobalObject(cx), v, 0, NULL, &r);
     },
     nullptr},
    {"JS_GetProperty (hook refuses)", nullptr,
     [](JSContext *cx, jsval) {
         jsval r;
         return JS_GetProperty(cx, JS_NewObject(cx, &refusing_class, NULL, NULL), "x", &r);
     },
     nullptr},
    {"JS_SetProperty (hook refuses)", nullptr,
     [](JSContext *cx, jsval) {
         jsval r = JSVAL_ONE;
         return JS_SetProperty(cx, JS_NewObject(cx, &refusing_class, NULL, NULL), "x", &r);
     },
     nullptr},
};
constexpr int kRowCount = (int)(sizeof kRows / sizeof kRows[0]);

/* What one failing call left: its result, what was pending after it and the reports made. */
struct Seen {
    bool failed = false;
    bool pending = false;
    std::string exception;
    size_t reports = 0;
};

Seen run_row(JsTest *t, JSContext *cx, const Row &row, jsval v)
{
    Seen s;
    size_t before = t->reports.size();
    s.failed = !row.fail(cx, v);
    s.pending = JS_IsExceptionPending(cx);
    jsval exn = JSVAL_VOID;
    if (s.pending && JS_GetPendingException(cx, &exn))
        s.exception = t->text(exn);
    s.reports = t->reports.size() - before;
    JS_ClearPendingException(cx);
    return s;
}

Seen g_inside;

/* inside(row, value) -> undefined, the row's call made inside a native. */
JSBool native_inside(JSContext *cx, uintN argc, jsval *vp)
{
    int row = JSVAL_TO_INT(JS_ARGV(cx, vp)[0]);
    g_inside = run_row(g_test, cx, kRows[row], JS_ARGV(cx, vp)[1]);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

jsval fixture_value(JsTest *t, const Row &row)
{
    return row.fixture ? t->eval(row.fixture) : JSVAL_VOID;
}

TEST_F(Failures, AtTheOutermostLevelScriptExceptionsStayPendingAndEngineErrorsAreReported)
{
    for (uint32 options : {0u, (uint32)JSOPTION_DONT_REPORT_UNCAUGHT}) {
        JS_SetOptions(cx, options);
        for (const Row &row : kRows) {
            SCOPED_TRACE(std::string(row.call) +
                         (options ? " (JSOPTION_DONT_REPORT_UNCAUGHT)" : ""));
            jsval v = fixture_value(this, row);
            JS_AddValueRoot(cx, &v);
            reports.clear();
            Seen s = run_row(this, cx, row, v);
            JS_RemoveValueRoot(cx, &v);
            EXPECT_TRUE(s.failed);
            if (row.thrown) {
                EXPECT_TRUE(s.pending) << "pending for the host, as 1.8.5 left it";
                EXPECT_EQ(s.exception, row.thrown);
                EXPECT_EQ(s.reports, 0u);
            } else {
                EXPECT_FALSE(s.pending) << "reported at once, no exception set";
                EXPECT_EQ(s.reports, 1u);
                if (!reports.empty()) {
                    EXPECT_FALSE(reports[0].message.empty());
                }
            }
            EXPECT_FALSE(JS_IsRunning(cx));
        }
    }
}

TEST_F(Failures, InsideANativeEveryFailureStaysPendingForTheNative)
{
    ASSERT_TRUE(JS_DefineFunction(cx, global, "inside", native_inside, 2, 0));
    for (int i = 0; i < kRowCount; i++) {
        const Row &row = kRows[i];
        SCOPED_TRACE(row.call);
        if (row.fixture)
            eval(row.fixture); // a fixture that defines a global defines it first
        std::string src =
            "inside(" + std::to_string(i) + ", " + (row.fixture ? row.fixture : "undefined") + ")";
        g_inside = Seen{};
        reports.clear();
        eval(src.c_str());
        EXPECT_TRUE(g_inside.failed);
        EXPECT_TRUE(g_inside.pending);
        if (row.thrown) {
            EXPECT_EQ(g_inside.exception, row.thrown);
        }
        EXPECT_EQ(g_inside.reports, 0u) << "nothing is reported while a script runs";
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(Failures, TheReportOfAnEngineErrorNamesIt)
{
    reports.clear();
    EXPECT_EQ(JS_ValueToFunction(cx, INT_TO_JSVAL(1)), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("is not a function"), std::string::npos)
        << reports[0].message;
    jsval r;
    reports.clear();
    EXPECT_FALSE(JS_GetProperty(cx, JS_NewObject(cx, &refusing_class, NULL, NULL), "x", &r));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("hook says no"), std::string::npos) << reports[0].message;
}

} // namespace
