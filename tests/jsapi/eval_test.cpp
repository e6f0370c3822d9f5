/*
 * eval_test.cpp -- evaluation and calls: a global or an object as scope and
 * `this`, completion values, error reports with the script's own file and
 * line, exceptions in natives, calls with any number of arguments, and the
 * calls around values, strings, contexts and scope.
 *
 *     build-engine/bin/test_jsapi --gtest_filter='Eval*:Values*:Contexts*'
 */
#include "jsapi_fixture.h"

#include <cstring>
#include <vector>

namespace {

using Eval = JsTest;
using Values = JsTest;
using Contexts = JsTest;

JSObject *object_of(JsTest *t, const char *src)
{
    jsval v = t->eval(src);
    EXPECT_TRUE(JSVAL_IS_OBJECT(v) && !JSVAL_IS_NULL(v)) << src;
    return JSVAL_TO_OBJECT(v);
}

/* An object as scope, as on SpiderMonkey 1.8.5 (each result checked
 * there): `this` is the object, names resolve on it first, and the
 * script's var and function declarations become its properties, not the
 * global's. */
TEST_F(Eval, ObjectAsScopeAndThis)
{
    JSObject *obj = object_of(this, "var o = {k: 'v w', a: 5}; o");
    EXPECT_EQ(eval_string("JSON.stringify(this)", obj), "{\"k\":\"v w\",\"a\":5}");
    EXPECT_TRUE(eval_bool("var local = 3; function fn() { return 7; } this === o", obj));
    EXPECT_EQ(eval_string("JSON.stringify(Object.keys(o)) + ' ' + ('local' in this) + ' ' + ('fn' "
                          "in this) + ' ' + o.fn()"),
              "[\"k\",\"a\",\"local\",\"fn\"] false false 7");
    EXPECT_EQ(eval_int("a * 2 + local", obj), 13);
    EXPECT_EQ(eval_int("var a = 9; a", obj), 9); // completion value; the var is o's a
    EXPECT_EQ(eval_int("o.a"), 9);
    // So the conversion script's own var joins the text (what the module
    // must not run this way).
    const char *script =
        "var cn = /(\\w+)\\(/.exec(this.constructor.toString())[1]; if (!cn.localeCompare('Dict')) "
        "this.stringify(); else JSON.stringify(this);";
    ASSERT_EQ(std::strlen(script), 132u);
    JSObject *plain = object_of(this, "({k: 'v w'})");
    EXPECT_EQ(eval_string(script, plain), "{\"k\":\"v w\",\"cn\":\"Object\"}");
}

TEST_F(Eval, GlobalScopeKeepsVars)
{
    eval("var kept = 12;");
    EXPECT_EQ(eval_int("kept"), 12);
    jsval v = JSVAL_VOID;
    EXPECT_TRUE(JS_GetProperty(cx, global, "kept", &v));
    EXPECT_EQ(v, INT_TO_JSVAL(12));
}

TEST_F(Eval, ErrorsAreReportedWithTheScriptsFileAndLine)
{
    JSObject *obj = object_of(this, "({})");
    struct Case {
        const char *script;
        bool object_scope;
        unsigned first_line;
        unsigned want_line;
        const char *want_message;
    } cases[] = {
        {"var a = 1;\n\nnoSuchName();", false, 1, 3, "ReferenceError: noSuchName is not defined"},
        {"var a = 1;\n\nnoSuchName();", true, 1, 3, "ReferenceError: noSuchName is not defined"},
        {"\n\nthrow new Error('boom');", true, 10, 12, "Error: boom"},
        {"throw 'plain';", false, 5, 5, "uncaught exception: plain"},
        {"eval('\\n\\nnoSuchName()');", false, 4, 6, "ReferenceError: noSuchName is not defined"},
        {"var x = ;", true, 7, 7, "SyntaxError: expected expression, got ';'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        reports.clear();
        EXPECT_FALSE(try_eval(c.script, c.object_scope ? obj : NULL, "scripts/f.js", c.first_line));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].file, "scripts/f.js");
        EXPECT_EQ(reports[0].line, c.want_line);
        EXPECT_EQ(reports[0].message, c.want_message);
        EXPECT_TRUE(reports[0].flags & JSREPORT_EXCEPTION);
        EXPECT_FALSE(JS_IsExceptionPending(cx));
    }
}

/* callback(f) -> f's result; leaves f's exception pending and fails. */
JSBool native_call(JSContext *cx, uintN argc, jsval *vp)
{
    jsval rval = JSVAL_VOID;
    JSBool ok =
        JS_CallFunctionValue(cx, JS_GetGlobalObject(cx), JS_ARGV(cx, vp)[0], 0, NULL, &rval);
    JS_SET_RVAL(cx, vp, rval);
    return ok;
}

/* swallow(f) -> true; calls f and returns JS_TRUE whatever it did. */
JSBool native_swallow(JSContext *cx, uintN argc, jsval *vp)
{
    jsval rval = JSVAL_VOID;
    JS_CallFunctionValue(cx, JS_GetGlobalObject(cx), JS_ARGV(cx, vp)[0], 0, NULL, &rval);
    JS_SET_RVAL(cx, vp, JSVAL_TRUE);
    return JS_TRUE;
}

/* fail(msg) -> throws an Error with msg through JS_ReportError. */
JSBool native_fail(JSContext *cx, uintN argc, jsval *vp)
{
    char *bytes = JS_EncodeString(cx, JS_ValueToString(cx, JS_ARGV(cx, vp)[0]));
    JS_ReportError(cx, "failed: %s", bytes);
    JS_free(cx, bytes);
    return JS_FALSE;
}

TEST_F(Eval, RunawayRecursionIsAnError)
{
    EXPECT_EQ(eval_string("function down(n) { return down(n + 1) + 1; }"
                          "try { down(0); 'no' } catch (e) { String(e) }"),
              "InternalError: too much recursion");
}

TEST_F(Eval, ExceptionsInsideNatives)
{
    JS_DefineFunction(cx, global, "callback", native_call, 1, 0);
    JS_DefineFunction(cx, global, "swallow", native_swallow, 1, 0);
    JS_DefineFunction(cx, global, "fail", native_fail, 1, 0);
    // Left pending in the native, the exception propagates to the script.
    EXPECT_EQ(eval_string("try { callback(function () { throw 'inner'; }); 'no' } catch (e) { e }"),
              "inner");
    EXPECT_EQ(eval_string("try { fail('x'); } catch (e) { e.message }"), "failed: x");
    // A native that returns JS_TRUE with one pending: cleared, not reported
    // (the ignored-exception hook hears of it: exceptions_test.cpp).
    reports.clear();
    jsval rv = JSVAL_VOID;
    EXPECT_TRUE(try_eval("swallow(function () { throw new TypeError('lost'); }) && 'after'", NULL,
                         "s.js", 1, &rv));
    EXPECT_EQ(text(rv), "after");
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(JS_IsExceptionPending(cx));
}

TEST_F(Eval, TopLevelCalls)
{
    eval("function twice(x) { return x * 2; } function boom() { throw new Error('top'); }");
    jsval argv[1] = {INT_TO_JSVAL(21)}, rval = JSVAL_VOID;
    EXPECT_TRUE(JS_CallFunctionName(cx, global, "twice", 1, argv, &rval));
    EXPECT_EQ(rval, INT_TO_JSVAL(42));
    jsval fval = JSVAL_VOID;
    JS_GetProperty(cx, global, "twice", &fval);
    JSFunction *fun = JS_ValueToFunction(cx, fval);
    ASSERT_NE(fun, nullptr);
    EXPECT_TRUE(JS_CallFunction(cx, global, fun, 1, argv, &rval));
    EXPECT_EQ(rval, INT_TO_JSVAL(42));
    reports.clear();
    EXPECT_FALSE(JS_CallFunctionName(cx, global, "boom", 0, NULL, &rval));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Error: top");
    EXPECT_FALSE(JS_IsExceptionPending(cx));
    reports.clear();
    EXPECT_EQ(JS_ValueToFunction(cx, INT_TO_JSVAL(3)), nullptr);
    EXPECT_EQ(reports.size(), 1u);
}

/* Every argument reaches the function, in order, with its `this`, for any
 * count and through each of the three calls; arguments are collected only
 * after the call. */
TEST_F(Eval, CallsPassEveryArgumentAndThis)
{
    eval("var box = { name: 'box', show: function () {"
         "  gc(); return this.name + ':' + arguments.length + ':' +"
         "    Array.prototype.join.call(arguments, ','); } };");
    jsval boxv = eval("box");
    ASSERT_TRUE(JS_AddValueRoot(cx, &boxv));
    JSObject *box = JSVAL_TO_OBJECT(boxv);
    jsval fval = JSVAL_VOID;
    ASSERT_TRUE(JS_GetProperty(cx, box, "show", &fval));
    ASSERT_TRUE(JS_AddValueRoot(cx, &fval));
    JSFunction *fun = JS_ValueToFunction(cx, fval);
    ASSERT_NE(fun, nullptr);
    for (uintN argc : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) {
        SCOPED_TRACE(argc);
        JS_BeginRequest(cx);
        std::vector<jsval> argv;
        std::string want = "box:" + std::to_string(argc) + ":";
        for (uintN i = 0; i < argc; i++) {
            std::string arg = "a" + std::to_string(i);
            argv.push_back(STRING_TO_JSVAL(JS_NewStringCopyZ(cx, arg.c_str())));
            want += (i ? "," : "") + arg;
        }
        jsval *args = argv.empty() ? NULL : argv.data();
        jsval r1 = JSVAL_VOID, r2 = JSVAL_VOID, r3 = JSVAL_VOID;
        EXPECT_TRUE(JS_CallFunctionName(cx, box, "show", argc, args, &r1));
        EXPECT_TRUE(JS_CallFunctionValue(cx, box, fval, argc, args, &r2));
        EXPECT_TRUE(JS_CallFunction(cx, box, fun, argc, args, &r3));
        EXPECT_EQ(text(r1), want);
        EXPECT_EQ(text(r2), want);
        EXPECT_EQ(text(r3), want);
        JS_EndRequest(cx);
    }
    JS_RemoveValueRoot(cx, &fval);
    JS_RemoveValueRoot(cx, &boxv);
}

TEST_F(Values, TypeOfValue)
{
    struct Case {
        const char *expr;
        JSType want;
    } cases[] = {
        {"undefined", JSTYPE_VOID},   {"null", JSTYPE_OBJECT},
        {"true", JSTYPE_BOOLEAN},     {"-0", JSTYPE_NUMBER},
        {"NaN", JSTYPE_NUMBER},       {"2147483647", JSTYPE_NUMBER},
        {"1.5", JSTYPE_NUMBER},       {"''", JSTYPE_STRING},
        {"[1]", JSTYPE_OBJECT},       {"(function () {})", JSTYPE_FUNCTION},
        {"Symbol('s')", JSTYPE_VOID},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JS_TypeOfValue(cx, eval(c.expr)), c.want) << c.expr;
    EXPECT_STREQ(JS_GetTypeName(cx, JSTYPE_FUNCTION), "function");
}

TEST_F(Values, NumbersAndConversions)
{
    jsval v;
    EXPECT_TRUE(JS_NewNumberValue(cx, 3.0, &v));
    EXPECT_TRUE(JSVAL_IS_INT(v));
    EXPECT_TRUE(JS_NewNumberValue(cx, 2.5, &v));
    EXPECT_TRUE(JSVAL_IS_DOUBLE(v));
    EXPECT_EQ(JSVAL_TO_DOUBLE(v), 2.5);
    struct Case {
        const char *expr;
        const char *text;
        int32 int32v;
    } cases[] = {
        {"-0", "0", 0},
        {"4294967297", "4294967297", 1},
        {"'12'", "12", 12},
        {"[7]", "7", 7},
        {"({toString: function () { return 'ts'; }})", "ts", 0},
        {"null", "null", 0},
    };
    for (const Case &c : cases) {
        jsval val = eval(c.expr);
        EXPECT_EQ(text(val), c.text) << c.expr;
        int32 i = -1;
        EXPECT_TRUE(JS_ValueToECMAInt32(cx, val, &i));
        EXPECT_EQ(i, c.int32v) << c.expr;
    }
    JSObject *obj = reinterpret_cast<JSObject *>(1);
    EXPECT_TRUE(JS_ValueToObject(cx, JSVAL_NULL, &obj));
    EXPECT_EQ(obj, nullptr);
    EXPECT_TRUE(JS_ValueToObject(cx, INT_TO_JSVAL(3), &obj));
    EXPECT_NE(obj, nullptr);
}

/* JS_ConvertValue as a 1.8.5 native uses it: each type of a few values. */
TEST_F(Values, ConvertValueToEachType)
{
    struct Case {
        const char *expr;
        JSType type;
        const char *want; /* the result as text; null: the call fails */
    } cases[] = {
        {"'7'", JSTYPE_NUMBER, "7"},     {"'x'", JSTYPE_NUMBER, "NaN"},
        {"[2]", JSTYPE_STRING, "2"},     {"12", JSTYPE_STRING, "12"},
        {"0", JSTYPE_BOOLEAN, "false"},  {"'a'", JSTYPE_BOOLEAN, "true"},
        {"'s'", JSTYPE_OBJECT, "s"},     {"undefined", JSTYPE_OBJECT, "null"},
        {"5", JSTYPE_VOID, "undefined"}, {"Math.max", JSTYPE_FUNCTION, "function"},
        {"5", JSTYPE_FUNCTION, nullptr}, {"5", JSTYPE_NULL, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expr);
        reports.clear();
        jsval v = JSVAL_NULL;
        JSBool ok = JS_ConvertValue(cx, eval(c.expr), c.type, &v);
        if (!c.want) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(reports.size(), 1u) << "an error raised outside script: reported";
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(text(v), c.want);
        EXPECT_EQ(JS_TypeOfValue(cx, v), c.type == JSTYPE_VOID ? JSTYPE_VOID : c.type);
    }
    jsval v = JSVAL_VOID;
    ASSERT_TRUE(JS_ConvertValue(cx, INT_TO_JSVAL(3), JSTYPE_NUMBER, &v));
    EXPECT_TRUE(JSVAL_IS_DOUBLE(v)) << "a double value, as 1.8.5 gave it";
    EXPECT_EQ(JSVAL_TO_DOUBLE(v), 3.0);
}

TEST_F(Values, StringsAreOneBytePerCharacter)
{
    JSString *s = JS_NewStringCopyZ(cx, "caf\xe9");
    EXPECT_EQ(JS_GetStringLength(s), 4u);
    char *bytes = JS_EncodeString(cx, s);
    EXPECT_STREQ(bytes, "caf\xe9");
    JS_free(cx, bytes);
    jsval sv = STRING_TO_JSVAL(s);
    JS_SetProperty(cx, global, "s", &sv);
    EXPECT_EQ(eval_int("s.charCodeAt(3)"), 0xe9);
    char buf[3] = {'x', 'x', 'x'};
    EXPECT_EQ(JS_EncodeStringToBuffer(s, buf, 2), 4u);
    EXPECT_EQ(std::string(buf, 3), "cax");
    JSBool match = JS_FALSE;
    EXPECT_TRUE(JS_StringEqualsAscii(cx, JS_NewStringCopyN(cx, "abcdef", 3), "abc", &match));
    EXPECT_TRUE(match);
    EXPECT_EQ(JS_GetStringLength(JSVAL_TO_STRING(JS_GetEmptyStringValue(cx))), 0u);
    EXPECT_EQ(JS_GetStringLength(JS_NewStringCopyZ(cx, NULL)), 0u);
}

/* Every shape a string can take in the engine encodes and compares alike:
 * flat one-byte strings (short ones inline), ropes, substrings and strings
 * of two-byte characters (each giving its low byte). */
TEST_F(Values, EveryKindOfStringEncodesOneBytePerCharacter)
{
    struct Case {
        const char *expr;
        std::string bytes;
    };
    const Case cases[] = {
        {"'get'", "get"},
        {"''", ""},
        {"'a long flat string, well past what fits inside the cell'",
         "a long flat string, well past what fits inside the cell"},
        {"var r = 'temper'; for (var i = 0; i < 3; i++) r = r + 'ature'.charAt(i); r", "temperatu"},
        {"['ab', 'cd'].join('').substring(1, 3)", "bc"},
        {"'caf\\u00e9'", "caf\xe9"},
        {"'\\u20ac' + String.fromCharCode(0x141)", std::string("\xac\x41", 2)},
        {"'nul\\u0000in'", std::string("nul\0in", 6)},
    };
    for (const Case &c : cases) {
        jsval v = eval(c.expr);
        ASSERT_TRUE(JSVAL_IS_STRING(v)) << c.expr;
        JSString *s = JSVAL_TO_STRING(v);
        ASSERT_EQ(JS_GetStringLength(s), c.bytes.size()) << c.expr;
        char *bytes = JS_EncodeString(cx, s);
        ASSERT_NE(bytes, nullptr) << c.expr;
        EXPECT_EQ(std::string(bytes, c.bytes.size() + 1), c.bytes + '\0') << c.expr;
        JS_free(cx, bytes);
        JSBool match = JS_TRUE;
        if (c.bytes.find('\0') != std::string::npos) {
            // A C string cannot hold the NUL: its text up to the NUL is no match.
            EXPECT_TRUE(JS_StringEqualsAscii(cx, s, c.bytes.c_str(), &match)) << c.expr;
            EXPECT_FALSE(match) << c.expr;
            continue;
        }
        if ((unsigned char)c.bytes[0] >= 0x80)
            continue;
        EXPECT_TRUE(JS_StringEqualsAscii(cx, s, c.bytes.c_str(), &match)) << c.expr;
        EXPECT_TRUE(match) << c.expr;
        std::string longer = c.bytes + "x";
        EXPECT_TRUE(JS_StringEqualsAscii(cx, s, longer.c_str(), &match)) << c.expr;
        EXPECT_FALSE(match) << c.expr;
        if (!c.bytes.empty()) {
            EXPECT_TRUE(
                JS_StringEqualsAscii(cx, s, c.bytes.substr(0, c.bytes.size() - 1).c_str(), &match));
            EXPECT_FALSE(match) << c.expr;
        }
    }
}

TEST_F(Values, ArraysAndElements)
{
    jsval items[3] = {INT_TO_JSVAL(1), STRING_TO_JSVAL(JS_NewStringCopyZ(cx, "two")), JSVAL_NULL};
    JSObject *arr = JS_NewArrayObject(cx, 3, items);
    ASSERT_NE(arr, nullptr);
    EXPECT_TRUE(JS_IsArrayObject(cx, arr));
    EXPECT_FALSE(JS_IsArrayObject(cx, global));
    jsuint len = 0;
    EXPECT_TRUE(JS_GetArrayLength(cx, arr, &len));
    EXPECT_EQ(len, 3u);
    jsval v = INT_TO_JSVAL(9);
    EXPECT_TRUE(JS_SetElement(cx, arr, 4, &v));
    EXPECT_TRUE(JS_GetElement(cx, arr, 1, &v));
    EXPECT_EQ(text(v), "two");
    jsval av = OBJECT_TO_JSVAL(arr);
    JS_SetProperty(cx, global, "arr", &av);
    EXPECT_EQ(eval_string("JSON.stringify(arr)"), "[1,\"two\",null,null,9]");
    JSObject *empty = JS_NewArrayObject(cx, 0, NULL);
    EXPECT_TRUE(JS_GetArrayLength(cx, empty, &len));
    EXPECT_EQ(len, 0u);
}

/* JS_IsArrayObject is true for the arrays of any realm and false for every
 * other object: those that only look like arrays, and script proxies, even
 * of an array (Array.isArray sees through those; a revoked one, which it
 * throws on, leaves no exception here either). */
TEST_F(Values, IsArrayObjectIsTrueForArraysOnly)
{
    struct Case {
        const char *expr;
        bool array;
    };
    const Case cases[] = {
        {"[]", true},
        {"[1, 'two', null]", true},
        {"Array.prototype", true},
        {"new Array(5)", true},
        {"new Proxy([], {})", false},
        {"new Proxy(new Proxy([1], {}), {})", false},
        {"new Proxy({}, {})", false},
        {"({length: 2, 0: 'a', 1: 'b'})", false},
        {"Object.create(Array.prototype)", false},
        {"(function () { return arguments; })(1, 2)", false},
        {"new Uint8Array(2)", false},
        {"(function () { var r = Proxy.revocable([], {}); r.revoke(); return r.proxy; })()", false},
    };
    for (const Case &c : cases) {
        jsval v = eval(c.expr);
        ASSERT_TRUE(JSVAL_IS_OBJECT(v) && !JSVAL_IS_NULL(v)) << c.expr;
        EXPECT_EQ(JS_IsArrayObject(cx, JSVAL_TO_OBJECT(v)) == JS_TRUE, c.array) << c.expr;
        EXPECT_FALSE(JS_IsExceptionPending(cx)) << c.expr;
    }
    JSObject *other_global = nullptr;
    JSContext *other = new_context(&other_global);
    ASSERT_NE(other, nullptr);
    jsval rval = JSVAL_VOID;
    ASSERT_TRUE(JS_EvaluateScript(other, other_global, "[1, 2]", 6, "other.js", 1, &rval));
    EXPECT_TRUE(JS_IsArrayObject(cx, JSVAL_TO_OBJECT(rval)));
    ASSERT_TRUE(JS_EvaluateScript(other, other_global, "({})", 4, "other.js", 1, &rval));
    EXPECT_FALSE(JS_IsArrayObject(cx, JSVAL_TO_OBJECT(rval)));
    JS_DestroyContext(other);
}

/* An element call reaches the property its index names: an index of 0 or
 * more is an element (it sets an array's length), a negative one the
 * property of its decimal text. */
TEST_F(Values, ElementCallsReachThePropertyTheirIndexNames)
{
    struct Case {
        jsint index;
        const char *text; /* the property's name in script */
        jsuint length;    /* the array's length after the set */
    } cases[] = {{0, "0", 1},
                 {7, "7", 8},
                 {2147483647, "2147483647", 2147483648u},
                 {-1, "-1", 0},
                 {-20, "-20", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        JSObject *arr = JS_NewArrayObject(cx, 0, NULL);
        ASSERT_NE(arr, nullptr);
        jsval av = OBJECT_TO_JSVAL(arr);
        ASSERT_TRUE(JS_SetProperty(cx, global, "a", &av));
        jsval v = STRING_TO_JSVAL(JS_NewStringCopyZ(cx, c.text));
        ASSERT_TRUE(JS_SetElement(cx, arr, c.index, &v));
        jsuint len = 99;
        ASSERT_TRUE(JS_GetArrayLength(cx, arr, &len));
        EXPECT_EQ(len, c.length);
        EXPECT_EQ(eval_string((std::string("a['") + c.text + "']").c_str()), c.text);
        // Read back through the element call, after script rewrote it.
        eval((std::string("a['") + c.text + "'] = 'again ' + a['" + c.text + "']").c_str());
        jsval got = JSVAL_VOID;
        ASSERT_TRUE(JS_GetElement(cx, arr, c.index, &got));
        EXPECT_EQ(text(got), std::string("again ") + c.text);
        // An index no property has reads as undefined.
        ASSERT_TRUE(JS_GetElement(cx, arr, c.index == 0 ? 1 : 0, &got));
        EXPECT_TRUE(JSVAL_IS_VOID(got));
    }
}

/* where() -> [scope chain is the callee's global, this is the global]. */
JSBool native_where(JSContext *cx, uintN argc, jsval *vp)
{
    jsval thisv = JS_THIS(cx, vp);
    JSObject *scope = JS_GetScopeChain(cx);
    jsval out[2] = {BOOLEAN_TO_JSVAL(scope == JS_GetGlobalObject(cx)),
                    BOOLEAN_TO_JSVAL(JSVAL_TO_OBJECT(thisv) == JS_GetGlobalObject(cx))};
    JS_SET_RVAL(cx, vp, OBJECT_TO_JSVAL(JS_NewArrayObject(cx, 2, out)));
    return JS_TRUE;
}

TEST_F(Contexts, EachContextHasItsOwnGlobalAndPrivate)
{
    JSObject *g2 = nullptr;
    JSContext *cx2 = new_context(&g2);
    int a = 1, b = 2;
    JS_SetContextPrivate(cx, &a);
    JS_SetContextPrivate(cx2, &b);
    EXPECT_EQ(JS_GetContextPrivate(cx), &a);
    EXPECT_EQ(JS_GetContextPrivate(cx2), &b);
    EXPECT_EQ(JS_GetGlobalObject(cx2), g2);
    EXPECT_NE(g2, global);
    JS_SetPrivate(cx2, g2, &b);
    EXPECT_EQ(JS_GetPrivate(cx2, g2), &b);
    // One context works on the other's objects.
    jsval v = INT_TO_JSVAL(8);
    EXPECT_TRUE(JS_SetProperty(cx, g2, "fromOne", &v));
    const char *src = "fromOne + 1";
    jsval rv = JSVAL_VOID;
    EXPECT_TRUE(JS_EvaluateScript(cx2, g2, src, (uintN)strlen(src), "two.js", 1, &rv));
    EXPECT_EQ(rv, INT_TO_JSVAL(9));
    JSObject *o2 = JS_NewObject(cx2, NULL, NULL, NULL);
    EXPECT_EQ(JS_GetParent(cx, o2), g2);
    EXPECT_EQ(JS_GetParent(cx, g2), nullptr);
    // A native runs with the record of its callee's global.
    JS_DefineFunction(cx2, g2, "where", native_where, 0, 0);
    src = "where().join()";
    EXPECT_TRUE(JS_EvaluateScript(cx2, g2, src, (uintN)strlen(src), "two.js", 1, &rv));
    EXPECT_EQ(text(rv), "true,true");
    JS_DestroyContext(cx2);
}

/* who() -> the int the calling record's private points at (0: none). */
JSBool native_who(JSContext *cx, uintN argc, jsval *vp)
{
    int *tag = static_cast<int *>(JS_GetContextPrivate(cx));
    JS_SET_RVAL(cx, vp, INT_TO_JSVAL(tag ? *tag : 0));
    return JS_TRUE;
}

TEST_F(Contexts, ANativeGetsTheNewestRecordOfItsGlobalAsRecordsComeAndGo)
{
    int one = 1, two = 2, three = 3;
    JS_SetContextPrivate(cx, &one);
    JS_DefineFunction(cx, global, "who", native_who, 0, 0);
    EXPECT_EQ(eval_int("who()"), 1);
    EXPECT_EQ(eval_int("who()"), 1); // asked again: the same answer
    // A newer record given the same global takes the natives over...
    JSContext *cx2 = JS_NewContext(rt, 8192);
    JS_SetContextPrivate(cx2, &two);
    EXPECT_EQ(eval_int("who()"), 1); // ...not before it has the global
    JS_SetGlobalObject(cx2, global);
    EXPECT_EQ(eval_int("who()"), 2);
    // ...until it is destroyed.
    JS_DestroyContext(cx2);
    EXPECT_EQ(eval_int("who()"), 1);
    // A record whose global comes from JS_InitStandardClasses.
    JSContext *cx3 = JS_NewContext(rt, 8192);
    JS_SetContextPrivate(cx3, &three);
    EXPECT_TRUE(JS_InitStandardClasses(cx3, global));
    EXPECT_EQ(eval_int("who()"), 3);
    // A record moved to another global gives this one back.
    JSObject *g4 = nullptr;
    JSContext *cx4 = new_context(&g4);
    JS_SetGlobalObject(cx3, g4);
    EXPECT_EQ(eval_int("who()"), 1);
    JS_DestroyContext(cx3);
    JS_DestroyContext(cx4);
    EXPECT_EQ(eval_int("who()"), 1);
}

TEST_F(Contexts, RequestsBracketValueScopes)
{
    uint64_t before_roots = JS185_RootCount();
    JS_BeginRequest(cx);
    JS_BeginRequest(cx);
    jsval v = eval("track(31)");
    EXPECT_TRUE(JSVAL_IS_OBJECT(v));
    JS_GC(cx);
    EXPECT_EQ(g_finalized[31], 0); // kept by the inner request
    JS_EndRequest(cx);
    JS_GC(cx);
    EXPECT_EQ(g_finalized[31], 1);
    JS_EndRequest(cx);
    JS_EndRequest(cx); // a stray one does nothing
    EXPECT_EQ(JS185_RootCount(), before_roots);
}

} // namespace
