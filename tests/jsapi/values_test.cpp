/*
 * values_test.cpp -- jsval as 1.8.5's 64-bit encoding, which the module's
 * inline macros read and write: the bits of each kind of value, what the
 * macros say of them, and values of every kind the engine has crossing the
 * layer and coming back as they went: through a native's arguments and
 * result, `this`, a hook's slot, a root across collections, an array made
 * from a vector, the arguments and result of a call, and a pending
 * exception.
 *
 *     build/bin/test_jsapi --gtest_filter='ValueBits*:Crossing*'
 */
#include "jsapi_fixture.h"

#include <cmath>
#include <cstring>

namespace {

/* The bits of 1.8.5's values (read off SpiderMonkey 1.8.5, 64-bit), and
 * what its predicates answer for them. */
TEST(ValueBits, Are185s)
{
    alignas(16) static char cell[32];
    const uint64_t p = (uint64_t)(uintptr_t)cell;
    JSString *str = (JSString *)cell;
    JSObject *obj = (JSObject *)cell;
    struct Case {
        const char *what;
        jsval v;
        uint64_t bits;
        const char *is; // N null, V void, I int, D double, n number, S string, O object
                        // (or null), B boolean, P primitive, G GC thing
    } cases[] = {
        {"void", JSVAL_VOID, 0xfff9000000000000ull, "VP"},
        {"null", JSVAL_NULL, 0xfffb000000000000ull, "NOPG"},
        {"true", JSVAL_TRUE, 0xfff9800000000001ull, "BP"},
        {"false", JSVAL_FALSE, 0xfff9800000000000ull, "BP"},
        {"zero", JSVAL_ZERO, 0xfff8800000000000ull, "InP"},
        {"one", JSVAL_ONE, 0xfff8800000000001ull, "InP"},
        {"int 5", INT_TO_JSVAL(5), 0xfff8800000000005ull, "InP"},
        {"int -1", INT_TO_JSVAL(-1), 0xfff88000ffffffffull, "InP"},
        {"uint 2^31", UINT_TO_JSVAL(0x80000000u), 0x41e0000000000000ull, "DnP"},
        {"double 1.5", DOUBLE_TO_JSVAL(1.5), 0x3ff8000000000000ull, "DnP"},
        {"NaN", DOUBLE_TO_JSVAL(std::nan("7")), 0x7ff8000000000000ull, "DnP"},
        {"string", STRING_TO_JSVAL(str), 0xfffa800000000000ull | p, "SPG"},
        {"object", OBJECT_TO_JSVAL(obj), 0xfffb800000000000ull | p, "OG"},
        {"no object", OBJECT_TO_JSVAL(NULL), 0xfffb000000000000ull, "NOPG"},
        {"private", PRIVATE_TO_JSVAL(cell), p >> 1, "DnP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.v, c.bits);
        std::string is;
        if (JSVAL_IS_NULL(c.v))
            is += 'N';
        if (JSVAL_IS_VOID(c.v))
            is += 'V';
        if (JSVAL_IS_INT(c.v))
            is += 'I';
        if (JSVAL_IS_DOUBLE(c.v))
            is += 'D';
        if (JSVAL_IS_NUMBER(c.v))
            is += 'n';
        if (JSVAL_IS_STRING(c.v))
            is += 'S';
        if (JSVAL_IS_OBJECT(c.v))
            is += 'O';
        if (JSVAL_IS_BOOLEAN(c.v))
            is += 'B';
        if (JSVAL_IS_PRIMITIVE(c.v))
            is += 'P';
        if (JSVAL_IS_GCTHING(c.v))
            is += 'G';
        EXPECT_EQ(is, c.is);
    }
    EXPECT_EQ(JSVAL_TO_INT(INT_TO_JSVAL(-7)), -7);
    EXPECT_EQ(JSVAL_TO_STRING(STRING_TO_JSVAL(str)), str);
    EXPECT_EQ(JSVAL_TO_OBJECT(OBJECT_TO_JSVAL(obj)), obj);
    EXPECT_EQ(JSVAL_TO_OBJECT(JSVAL_NULL), nullptr);
    EXPECT_EQ(JSVAL_TO_PRIVATE(PRIVATE_TO_JSVAL(cell)), (void *)cell);
    EXPECT_EQ(JSVAL_TO_BOOLEAN(JSVAL_TRUE), JS_TRUE);
    // Ids: ints sign-extended above a 1 bit, as 1.8.5 made them.
    EXPECT_EQ(INT_TO_JSID(3), (jsid)7);
    EXPECT_EQ(INT_TO_JSID(-3), (jsid)-5);
    EXPECT_EQ(JSID_TO_INT(INT_TO_JSID(-3)), -3);
    EXPECT_TRUE(JSID_IS_INT(INT_TO_JSID(-3)));
    EXPECT_FALSE(JSID_IS_STRING(INT_TO_JSID(0)));
    EXPECT_EQ(JSCLASS_GLOBAL_FLAGS, 0x47b00);
    EXPECT_EQ(JSCLASS_HAS_RESERVED_SLOTS(3), 0x300);
}

/* What natives saw, for the tests below. */
jsval g_seen[2];
JSBool g_constructing = JS_FALSE;

/* echo(x) -> x, as the native saw it; it also notes x and `this`. */
JSBool echo(JSContext *cx, uintN argc, jsval *vp)
{
    g_seen[0] = JS_ARGV(cx, vp)[0];
    g_seen[1] = vp[1];
    g_constructing = JS_IsConstructing(cx, vp);
    JS_SET_RVAL(cx, vp, JS_ARGV(cx, vp)[0]);
    return JS_TRUE;
}

/* Made by `new Made()`: an object made as 1.8.5's `new` would. */
JSBool made(JSContext *cx, uintN argc, jsval *vp)
{
    g_seen[1] = vp[1];
    g_constructing = JS_IsConstructing(cx, vp);
    JSObject *obj = JS_NewObjectForConstructor(cx, vp);
    if (!obj)
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, OBJECT_TO_JSVAL(obj));
    return JS_TRUE;
}

/* One root for stash/unstash. */
jsval g_stashed = JSVAL_VOID;

JSBool stash(JSContext *cx, uintN argc, jsval *vp)
{
    g_stashed = JS_ARGV(cx, vp)[0];
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

JSBool unstash(JSContext *cx, uintN argc, jsval *vp)
{
    JS_SET_RVAL(cx, vp, g_stashed);
    return JS_TRUE;
}

/* thrower(x) throws x as the host's pending exception. */
JSBool thrower(JSContext *cx, uintN argc, jsval *vp)
{
    JS_SetPendingException(cx, JS_ARGV(cx, vp)[0]);
    return JS_FALSE;
}

JSFunctionSpec value_natives[] = {JS_FS("echo", echo, 1, 0), JS_FS("stash", stash, 1, 0),
                                  JS_FS("unstash", unstash, 0, 0), JS_FS("thrower", thrower, 1, 0),
                                  JS_FS_END};

/* The script values of every kind the engine has, 1.8.5's and later ones
 * (symbols, BigInts), and what a native sees of each. */
struct Kind {
    const char *expr;
    const char *type; // JS_TypeOfValue, by name
    char tag;         // which 1.8.5 predicate holds: V N B I D S O, or M (none: MAGIC)
} const kinds[] = {
    {"undefined", "undefined", 'V'},
    {"null", "object", 'N'},
    {"true", "boolean", 'B'},
    {"false", "boolean", 'B'},
    {"42", "number", 'I'},
    {"-2147483648", "number", 'I'},
    {"1.5", "number", 'D'},
    {"-0", "number", 'D'},
    {"NaN", "number", 'D'},
    {"'text'", "string", 'S'},
    {"''", "string", 'S'},
    {"({a: 1})", "object", 'O'},
    {"[1, 2]", "object", 'O'},
    {"(function () {})", "function", 'O'},
    {"Symbol('k')", "undefined", 'M'},
    {"Symbol.iterator", "undefined", 'M'},
    {"10n", "undefined", 'M'},
};

char tag_of(jsval v)
{
    if (JSVAL_IS_VOID(v))
        return 'V';
    if (JSVAL_IS_NULL(v))
        return 'N';
    if (JSVAL_IS_BOOLEAN(v))
        return 'B';
    if (JSVAL_IS_INT(v))
        return 'I';
    if (JSVAL_IS_DOUBLE(v))
        return 'D';
    if (JSVAL_IS_STRING(v))
        return 'S';
    if (!JSVAL_IS_PRIMITIVE(v))
        return 'O';
    return JSVAL_IS_GCTHING(v) ? '?' : 'M';
}

struct Crossing : JsTest {
    void SetUp() override
    {
        JsTest::SetUp();
        ASSERT_TRUE(JS_DefineFunctions(cx, global, value_natives));
        g_stashed = JSVAL_VOID;
        ASSERT_TRUE(JS_AddValueRoot(cx, &g_stashed));
    }
    void TearDown() override
    {
        JS_RemoveValueRoot(cx, &g_stashed);
        JsTest::TearDown();
    }
    /* Evaluates "var x = EXPR;" then test, which must be true. */
    void expect_for_each_kind(const char *test, bool collect = false)
    {
        for (const Kind &k : kinds) {
            eval((std::string("var x = ") + k.expr + ";").c_str());
            if (collect)
                JS_GC(cx);
            EXPECT_TRUE(eval_bool(test)) << k.expr << ": " << test;
        }
    }
};

/* A native sees each value with 1.8.5's tag and hands it back unchanged,
 * as its result and as `this`. */
TEST_F(Crossing, EveryKindCrossesANative)
{
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.expr);
        eval((std::string("var x = ") + k.expr + "; var back = echo(x);").c_str());
        EXPECT_EQ(tag_of(g_seen[0]), k.tag);
        EXPECT_STREQ(JS_GetTypeName(cx, JS_TypeOfValue(cx, g_seen[0])), k.type);
        EXPECT_TRUE(eval_bool("Object.is(back, x)"));
        // `this` of a strict-mode call arrives as it is.
        EXPECT_TRUE(
            eval_bool("Object.is((function () { 'use strict'; return echo.call(x, x); })(), x)"));
        EXPECT_EQ(g_seen[1], g_seen[0]);
        EXPECT_FALSE(g_constructing);
    }
    EXPECT_EQ(tag_of(eval("echo(Math.sqrt(16))")), 'D');
}

/* `new` gives a constructor 1.8.5's marker in vp[1]: MAGIC, payload 0. */
TEST_F(Crossing, AConstructorSeesTheConstructingMarker)
{
    ASSERT_NE(JS_DefineFunction(cx, global, "Made", made, 0, JSFUN_CONSTRUCTOR), nullptr);
    EXPECT_TRUE(eval_bool("typeof new Made() === 'object'"));
    EXPECT_TRUE(g_constructing);
    EXPECT_EQ(g_seen[1], 0xfffa000000000000ull);
    eval("Made()");
    EXPECT_FALSE(g_constructing);
}

/* A value written by script reaches the getProperty and setProperty hooks
 * with its 1.8.5 tag, and what the hooks leave (here unchanged) is what
 * script reads back. */
TEST_F(Crossing, EveryKindCrossesAHookSlot)
{
    jsval hv = OBJECT_TO_JSVAL(JS_NewObject(cx, &hooked_class, NULL, NULL));
    ASSERT_TRUE(JS_SetProperty(cx, global, "h", &hv));
    expect_for_each_kind("h.v = x; Object.is(h.v, x)");
    get_override = DOUBLE_TO_JSVAL(2.5);
    EXPECT_EQ(text(eval("h.answer = 1; h.answer")), "2.5");
    get_override = JSVAL_VOID;
}

/* A rooted jsval keeps what it holds alive in 1.8.5's encoding: an object,
 * a string or a symbol only it refers to survives collections. */
TEST_F(Crossing, ARootKeepsEveryKind)
{
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.expr);
        eval((std::string("stash(") + k.expr + ");").c_str());
        EXPECT_EQ(tag_of(g_stashed), k.tag);
        JS_GC(cx);
        JS_GC(cx);
        // Made afresh, so equal to what was stashed only in value.
        EXPECT_TRUE(eval_bool((std::string("var again = unstash(), want = ") + k.expr +
                               "; typeof again === typeof want && String(again) === String(want)")
                                  .c_str()));
    }
    eval("stash({deep: {deeper: 'kept'}})");
    for (int i = 0; i < 3; i++) {
        eval("var churn = []; for (var i = 0; i < 2000; i++) churn.push({i: i, s: 'x' + i});");
        JS_GC(cx);
    }
    EXPECT_EQ(eval_string("unstash().deep.deeper"), "kept");
    eval("stash(Symbol('only'))");
    JS_GC(cx);
    EXPECT_EQ(eval_string("String(unstash())"), "Symbol(only)");
}

/* Vectors of jsvals the host hands over and gets back: an array made from
 * one, the arguments and result of a call. */
TEST_F(Crossing, VectorsCrossAsTheyAre)
{
    jsval vector[] = {JSVAL_VOID,
                      JSVAL_NULL,
                      JSVAL_TRUE,
                      INT_TO_JSVAL(-3),
                      DOUBLE_TO_JSVAL(0.25),
                      STRING_TO_JSVAL(JS_NewStringCopyZ(cx, "s")),
                      OBJECT_TO_JSVAL(global)};
    JSObject *arr = JS_NewArrayObject(cx, 7, vector);
    ASSERT_NE(arr, nullptr);
    jsval av = OBJECT_TO_JSVAL(arr);
    ASSERT_TRUE(JS_SetProperty(cx, global, "arr", &av));
    EXPECT_EQ(
        eval_string("arr.map(function (v) { return v === this ? 'global' : String(v); }).join()"),
        "undefined,null,true,-3,0.25,s,global");
    for (int i = 0; i < 7; i++) {
        jsval v = JSVAL_VOID;
        ASSERT_TRUE(JS_GetElement(cx, arr, i, &v));
        EXPECT_EQ(v, vector[i]) << i;
    }
    jsval f = eval("(function (a, b, c) { return [typeof a, b === null, c + 1]; })");
    jsval args[] = {STRING_TO_JSVAL(JS_NewStringCopyZ(cx, "a")), JSVAL_NULL, DOUBLE_TO_JSVAL(1.5)};
    jsval rval = JSVAL_VOID;
    ASSERT_TRUE(JS_CallFunctionValue(cx, global, f, 3, args, &rval));
    ASSERT_FALSE(JSVAL_IS_PRIMITIVE(rval));
    ASSERT_TRUE(JS_SetProperty(cx, global, "got", &rval));
    EXPECT_EQ(eval_string("got.join()"), "string,true,2.5");
}

/* Ids to values and back, a negative tiny id among them (102's keys have
 * no negative ints). */
TEST_F(Crossing, IdsAndValues)
{
    jsval v = JSVAL_VOID;
    ASSERT_TRUE(JS_IdToValue(cx, INT_TO_JSID(-3), &v));
    EXPECT_EQ(v, INT_TO_JSVAL(-3));
    jsid id = JSID_VOID;
    ASSERT_TRUE(JS_ValueToId(cx, INT_TO_JSVAL(7), &id));
    EXPECT_EQ(id, INT_TO_JSID(7));
    ASSERT_TRUE(JS_ValueToId(cx, STRING_TO_JSVAL(JS_NewStringCopyZ(cx, "name")), &id));
    ASSERT_TRUE(JSID_IS_STRING(id));
    ASSERT_TRUE(JS_IdToValue(cx, id, &v));
    ASSERT_TRUE(JSVAL_IS_STRING(v));
    EXPECT_EQ(JSVAL_TO_STRING(v), JSID_TO_STRING(id));
    EXPECT_EQ(text(v), "name");
}

/* An exception crosses both ways: a value the host throws is what script
 * catches, and what script throws is the host's pending exception. */
TEST_F(Crossing, ExceptionsCrossBothWays)
{
    expect_for_each_kind("try { thrower(x); false } catch (e) { Object.is(e, x) }");
    struct Case {
        const char *script;
        char tag;
    } cases[] = {{"throw 5", 'I'},           {"throw 'x'", 'S'},
                 {"throw null", 'N'},        {"throw new Error('e')", 'O'},
                 {"throw Symbol('t')", 'M'}, {"throw 0.5", 'D'}};
    JS_SetOptions(cx, JS_GetOptions(cx) | JSOPTION_DONT_REPORT_UNCAUGHT);
    for (const Case &c : cases) {
        EXPECT_FALSE(try_eval(c.script)) << c.script;
        jsval v = JSVAL_VOID;
        ASSERT_TRUE(JS_GetPendingException(cx, &v)) << c.script;
        EXPECT_EQ(tag_of(v), c.tag) << c.script;
        JS_ClearPendingException(cx);
    }
}

} // namespace
