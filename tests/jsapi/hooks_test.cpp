/*
 * hooks_test.cpp -- where the class getProperty/setProperty hooks run, as a
 * 1.8.5 program sees them: a table of accesses and the hook calls each
 * makes; the setProperty strict argument; delProperty, addProperty,
 * resolve, enumerate, call, construct, hasInstance and convert; class hooks
 * the layer refuses by name; the class name in Object.prototype.toString;
 * numbers handed to natives and hooks as the engine holds them; and the
 * context a finalizer receives.
 *
 *     build/bin/test_jsapi --gtest_filter='Hooks*'
 */
#include "jsapi_fixture.h"

#include <cstring>

namespace {

std::string id_name(JSContext *cx, jsid id)
{
    if (JSID_IS_INT(id))
        return "#" + std::to_string(JSID_TO_INT(id));
    JSAutoByteString bytes(cx, JSID_TO_STRING(id));
    return bytes.ptr() ? bytes.ptr() : "?";
}

/* A property's own getter op: logged as 'O'. */
JSBool own_get(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    g_test->hook_calls.push_back(HookCall{'O', id_name(cx, id), g_test->text(*vp)});
    return JS_TRUE;
}

JSBool nop_native(JSContext *cx, uintN argc, jsval *vp)
{
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

JSPropertySpec placed_props[] = {{"tab", -1, JSPROP_ENUMERATE, NULL, NULL},
                                 {"own", -1, JSPROP_ENUMERATE, own_get, NULL},
                                 {"sh", 6, JSPROP_ENUMERATE | JSPROP_SHARED, NULL, NULL},
                                 JS_PS_END};

JSFunctionSpec placed_methods[] = {JS_FS("fs", nop_native, 0, 0), JS_FN("fn", nop_native, 0, 0),
                                   JS_FS_END};

struct Hooks : JsTest {
    JSObject *proto = nullptr;
    void SetUp() override
    {
        JsTest::SetUp();
        proto = JS_InitClass(cx, global, NULL, &hooked_class, NULL, 0, placed_props, placed_methods,
                             NULL, NULL);
        ASSERT_NE(proto, nullptr);
        JS_AddObjectRoot(cx, &proto);
    }
    void TearDown() override
    {
        JS_RemoveObjectRoot(cx, &proto);
        JsTest::TearDown();
    }
};

/* Each access of a fresh instance h and the hook calls 1.8.5 made for it
 * (checked on SpiderMonkey 1.8.5): 'g'/'s' the class hooks, 'O' a
 * property's own getter.  A table property's ops get its tiny id (here
 * -1) until an assignment through the instance gives it an own copy,
 * whose hooks get the name. */
TEST_F(Hooks, ClassHooksRunWhere185RanThem)
{
    struct Case {
        const char *script;
        std::vector<std::string> want;
    } cases[] = {
        // Table property with null ops: the class's ops.
        {"h.tab", {"g #-1=undefined"}},
        {"h.tab = 1", {"s tab=1"}},
        {"h.tab = 1; h.tab", {"s tab=1", "g tab=1"}},
        // A shared one has no slot: its tiny id always, and nothing stored.
        {"h.sh", {"g #6=undefined"}},
        {"h.sh = 2; h.sh", {"s #6=2", "g #6=undefined"}},
        {"h.sh = 2; h.hasOwnProperty('sh') && h.no", {"s #6=2"}},
        // JS_FS: the class's ops; JS_FN (JSFUN_STUB_GSOPS): none.
        {"h.fs", {"g fs=function"}},
        {"h.fn", {}},
        {"h.fn = 1; h.fn", {}},
        // A property's own getter runs instead of the class hook; its null
        // setter is the class's.  (Assigning it keeps the one slot and the
        // tiny id, where 1.8.5 gave h a copy with the class's ops: listed
        // in jsapi.h.)
        {"h.own", {"O #-1=undefined"}},
        {"h.own = 3; h.own", {"s #-1=3", "O #-1=3"}},
        // Members of Object.prototype are another class's; assigning one
        // adds a property of the instance, with the class's ops.
        {"h.toString", {}},
        {"h.hasOwnProperty('x')", {}},
        {"h.toString = 1; h.toString", {"s toString=1", "g toString=1"}},
        {"h.constructor", {}},
        // Missing and added properties.
        {"h.missing", {"g missing=undefined"}},
        {"h.added = 2; h.added", {"s added=2", "g added=2"}},
        // Through an object inheriting from h: found on h, h's class runs;
        // missing, the inheriting object's class (Object) does nothing.
        {"Object.create(h).tab", {"g #-1=undefined"}},
        {"Object.create(h).missing", {}},
    };
    for (const Case &c : cases) {
        jsval hv = OBJECT_TO_JSVAL(JS_NewObject(cx, &hooked_class, NULL, NULL));
        ASSERT_TRUE(JS_SetProperty(cx, global, "h", &hv));
        hook_calls.clear();
        eval(c.script);
        EXPECT_EQ(calls(), c.want) << c.script;
    }
}

/* Properties the host defines on an instance: null ops are the class's,
 * stub ops run nothing, an own op runs alone. */
TEST_F(Hooks, HostDefinedPropertiesOfAnInstance)
{
    JSObject *h = JS_NewObject(cx, &hooked_class, NULL, NULL);
    ASSERT_NE(h, nullptr);
    jsval hv = OBJECT_TO_JSVAL(h);
    ASSERT_TRUE(JS_SetProperty(cx, global, "h", &hv));
    ASSERT_TRUE(JS_DefineProperty(cx, h, "nul", INT_TO_JSVAL(9), NULL, NULL, JSPROP_ENUMERATE));
    ASSERT_TRUE(JS_DefineProperty(cx, h, "stub", INT_TO_JSVAL(8), JS_PropertyStub,
                                  JS_StrictPropertyStub, JSPROP_ENUMERATE));
    ASSERT_TRUE(JS_DefineProperty(cx, h, "op", INT_TO_JSVAL(7), own_get, JS_StrictPropertyStub, 0));
    ASSERT_NE(JS_DefineFunction(cx, h, "f", nop_native, 0, 0), nullptr);
    ASSERT_NE(JS_DefineFunction(cx, h, "g", nop_native, 0, JSFUN_STUB_GSOPS), nullptr);
    struct Case {
        const char *script;
        const char *value;
        std::vector<std::string> want;
    } cases[] = {
        {"h.nul", "9", {"g nul=9"}},         {"h.stub = 5; h.stub", "5", {}},
        {"h.op = 6; h.op", "6", {"O op=6"}}, {"typeof h.f", "function", {"g f=function"}},
        {"typeof h.g", "function", {}},
    };
    for (const Case &c : cases) {
        hook_calls.clear();
        EXPECT_EQ(text(eval(c.script)), c.value) << c.script;
        EXPECT_EQ(calls(), c.want) << c.script;
    }
    // The stub property still enumerates and stringifies with its value.
    EXPECT_EQ(eval_string("JSON.stringify({a: h.stub, k: Object.keys(h).join()})"),
              "{\"a\":5,\"k\":\"nul,stub\"}");
}

JSBool strict_seen = -1;
JSBool strict_set(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp)
{
    strict_seen = strict;
    return JS_TRUE;
}

JSClass strict_class = {"StrictSeen",
                        0,
                        JS_PropertyStub,
                        JS_PropertyStub,
                        JS_PropertyStub,
                        strict_set,
                        JS_EnumerateStub,
                        JS_ResolveStub,
                        JS_ConvertStub,
                        JS_FinalizeStub,
                        JSCLASS_NO_OPTIONAL_MEMBERS};

/* setProperty's strict argument: 102 does not tell the layer whether the
 * assigning code is strict, so it is false (jsapi.h says so). */
TEST_F(Hooks, SetPropertyStrictArgumentIsFalse)
{
    jsval sv = OBJECT_TO_JSVAL(JS_NewObject(cx, &strict_class, NULL, NULL));
    ASSERT_TRUE(JS_SetProperty(cx, global, "s", &sv));
    for (const char *script : {"s.x = 1", "(function () { 'use strict'; s.y = 1; })()"}) {
        strict_seen = -1;
        eval(script);
        EXPECT_EQ(strict_seen, JS_FALSE) << script;
    }
}

/* delProperty: runs with true in the slot on every delete except of a
 * permanent own property; a false it leaves refuses the deletion. */
JSBool keeper_del(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    g_test->hook_calls.push_back(HookCall{'d', id_name(cx, id), g_test->text(*vp)});
    if (id_name(cx, id) == "keep")
        *vp = JSVAL_FALSE;
    return JS_TRUE;
}

JSClass keeper_class = {"Keeper",
                        0,
                        JS_PropertyStub,
                        keeper_del,
                        JS_PropertyStub,
                        JS_StrictPropertyStub,
                        JS_EnumerateStub,
                        JS_ResolveStub,
                        JS_ConvertStub,
                        JS_FinalizeStub,
                        JSCLASS_NO_OPTIONAL_MEMBERS};

TEST_F(Hooks, DelPropertyHook)
{
    JSObject *k = JS_NewObject(cx, &keeper_class, NULL, NULL);
    ASSERT_NE(k, nullptr);
    jsval kv = OBJECT_TO_JSVAL(k);
    ASSERT_TRUE(JS_SetProperty(cx, global, "k", &kv));
    ASSERT_TRUE(JS_DefineProperty(cx, k, "fixed", JSVAL_ONE, NULL, NULL, JSPROP_PERMANENT));
    eval("k.keep = 1; k.drop = 2;");
    struct Case {
        const char *script;
        const char *value;
        std::vector<std::string> want;
    } cases[] = {
        {"delete k.drop", "true", {"d drop=true"}},       {"'drop' in k", "false", {}},
        {"delete k.keep", "false", {"d keep=true"}},      {"k.keep", "1", {}},
        {"delete k.missing", "true", {"d missing=true"}}, {"delete k.fixed", "false", {}},
    };
    for (const Case &c : cases) {
        hook_calls.clear();
        EXPECT_EQ(text(eval(c.script)), c.value) << c.script;
        EXPECT_EQ(calls(), c.want) << c.script;
    }
    hook_calls.clear();
    EXPECT_TRUE(JS_DeleteProperty(cx, k, "drop"));
    EXPECT_EQ(calls(), std::vector<std::string>({"d drop=true"}));
}

/* A class with addProperty, resolve and enumerate hooks: resolve defines
 * "lazy" (42) when asked for it, enumerate defines "listed" (7), addProperty
 * doubles an int value.  Each logs its call. */
JSBool lazy_add(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    g_test->hook_calls.push_back(HookCall{'a', id_name(cx, id), g_test->text(*vp)});
    if (JSVAL_IS_INT(*vp))
        *vp = INT_TO_JSVAL(JSVAL_TO_INT(*vp) * 2);
    return JS_TRUE;
}

JSBool lazy_resolve(JSContext *cx, JSObject *obj, jsid id)
{
    std::string name = id_name(cx, id);
    g_test->hook_calls.push_back(HookCall{'r', name, ""});
    if (name == "lazy")
        return JS_DefineProperty(cx, obj, "lazy", INT_TO_JSVAL(42), NULL, NULL, JSPROP_ENUMERATE);
    return JS_TRUE;
}

JSBool lazy_enumerate(JSContext *cx, JSObject *obj)
{
    g_test->hook_calls.push_back(HookCall{'e', "", ""});
    return JS_DefineProperty(cx, obj, "listed", INT_TO_JSVAL(7), NULL, NULL, JSPROP_ENUMERATE);
}

JSClass lazy_class = {"Lazy",
                      0,
                      lazy_add,
                      JS_PropertyStub,
                      JS_PropertyStub,
                      JS_StrictPropertyStub,
                      lazy_enumerate,
                      lazy_resolve,
                      JS_ConvertStub,
                      JS_FinalizeStub,
                      JSCLASS_NO_OPTIONAL_MEMBERS};

TEST_F(Hooks, AddResolveAndEnumerateHooks)
{
    struct Case {
        const char *script;
        const char *value;
        std::vector<std::string> want;
    } cases[] = {
        // resolve defines the property, whose definition is an addition.
        {"z.lazy", "84", {"r lazy=", "a lazy=42"}},
        {"z.lazy", "84", {}},
        {"z.other", "undefined", {"r other="}},
        {"'lazy' in z", "true", {}},
        // A write that adds a property: resolve, then addProperty on the value.
        {"z.n = 5; z.n", "10", {"r n=", "a n=5"}},
        {"z.n = 6; z.n", "6", {}},
        {"Object.keys(z).join()", "lazy,n,listed", {"e =", "a listed=7"}},
    };
    jsval zv = OBJECT_TO_JSVAL(JS_NewObject(cx, &lazy_class, NULL, NULL));
    ASSERT_TRUE(JS_SetProperty(cx, global, "z", &zv));
    for (const Case &c : cases) {
        hook_calls.clear();
        EXPECT_EQ(text(eval(c.script)), c.value) << c.script;
        EXPECT_EQ(calls(), c.want) << c.script;
    }
    hook_calls.clear();
    EXPECT_EQ(eval_string("var seen = []; for (var k in z) seen.push(k); seen.join()"),
              "lazy,n,listed");
    EXPECT_EQ(calls(), std::vector<std::string>({"e ="}));
}

JSBool some_check_access(JSContext *cx, JSObject *obj, jsid id, JSAccessMode mode, jsval *vp)
{
    return JS_TRUE;
}
uint32 some_mark(JSContext *cx, JSObject *obj, void *arg) { return 0; }

/* A callable class: call gives its argument count, construct an object
 * with `made` true, hasInstance says yes for numbers, convert gives 12 for
 * a number hint and leaves the rest to the ordinary conversion. */
JSBool callable_call(JSContext *cx, uintN argc, jsval *vp)
{
    JS_SET_RVAL(cx, vp, INT_TO_JSVAL((int)argc));
    return JS_TRUE;
}

JSBool callable_construct(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *obj = JS_NewObject(cx, NULL, NULL, NULL);
    if (!obj)
        return JS_FALSE;
    jsval yes = JSVAL_TRUE;
    JS_SetProperty(cx, obj, "made", &yes);
    JS_SET_RVAL(cx, vp, OBJECT_TO_JSVAL(obj));
    return JS_TRUE;
}

JSBool callable_has_instance(JSContext *cx, JSObject *obj, const jsval *v, JSBool *bp)
{
    *bp = JSVAL_IS_NUMBER(*v);
    return JS_TRUE;
}

JSBool callable_convert(JSContext *cx, JSObject *obj, JSType type, jsval *vp)
{
    g_test->hook_calls.push_back(HookCall{'c', JS_GetTypeName(cx, type), ""});
    if (type == JSTYPE_NUMBER)
        *vp = INT_TO_JSVAL(12);
    return JS_TRUE;
}

JSClass callable_class = {"Callable",
                          0,
                          JS_PropertyStub,
                          JS_PropertyStub,
                          JS_PropertyStub,
                          JS_StrictPropertyStub,
                          JS_EnumerateStub,
                          JS_ResolveStub,
                          callable_convert,
                          JS_FinalizeStub,
                          NULL,
                          NULL,
                          callable_call,
                          callable_construct,
                          NULL,
                          callable_has_instance,
                          NULL,
                          NULL,
                          {0}};

TEST_F(Hooks, CallConstructHasInstanceAndConvertHooks)
{
    jsval fv = OBJECT_TO_JSVAL(JS_NewObject(cx, &callable_class, NULL, NULL));
    ASSERT_TRUE(JS_SetProperty(cx, global, "f", &fv));
    struct Case {
        const char *script;
        const char *value;
        std::vector<std::string> want;
    } cases[] = {
        {"typeof f", "function", {}},
        {"f(1, 2, 3)", "3", {}},
        {"new f(1).made", "true", {}},
        {"[3 instanceof f, 'x' instanceof f].join()", "true,false", {}},
        {"+f", "12", {"c number="}},
        {"String(f)", "[object Callable]", {"c string="}},
        {"f + ''", "[object Callable]", {"c undefined="}},
    };
    for (const Case &c : cases) {
        hook_calls.clear();
        EXPECT_EQ(text(eval(c.script)), c.value) << c.script;
        EXPECT_EQ(calls(), c.want) << c.script;
    }
}

/* A class that sets a hook the layer does not run is refused, with an error
 * naming the hook; the stubs count as unset. */
TEST_F(Hooks, UnsupportedClassHooksAreRefusedByName)
{
    struct Case {
        const char *hook;
        void (*set)(JSClass &);
    } cases[] = {
        {"checkAccess", [](JSClass &c) { c.checkAccess = some_check_access; }},
        {"mark", [](JSClass &c) { c.mark = some_mark; }},
        {"new enumerate or resolve", [](JSClass &c) { c.flags |= JSCLASS_NEW_RESOLVE; }},
        {NULL, [](JSClass &c) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hook ? c.hook : "stubs only");
        static JSClass cls;
        cls = JSClass{"Refusable",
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
        c.set(cls);
        reports.clear();
        JSObject *p = JS_InitClass(cx, global, NULL, &cls, NULL, 0, NULL, NULL, NULL, NULL);
        JSObject *o = JS_NewObject(cx, &cls, NULL, NULL);
        if (!c.hook) {
            EXPECT_NE(p, nullptr);
            EXPECT_NE(o, nullptr);
            EXPECT_TRUE(reports.empty());
            continue;
        }
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(o, nullptr);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_NE(reports[0].message.find(c.hook), std::string::npos) << reports[0].message;
        EXPECT_NE(reports[0].message.find("JS_InitClass"), std::string::npos) << reports[0].message;
    }
    // A global's class cannot have property hooks: a global is never a proxy.
    JSContext *c2 = JS_NewContext(rt, 8192);
    std::vector<Report> *log = &reports;
    reports.clear();
    JS_SetErrorReporter(c2, [](JSContext *, const char *m, JSErrorReport *) {
        g_test->reports.push_back(Report{m, "", 0, 0});
    });
    EXPECT_EQ(JS_NewCompartmentAndGlobalObject(c2, &hooked_class, NULL), nullptr);
    ASSERT_EQ(log->size(), 1u);
    EXPECT_NE((*log)[0].message.find("hooks"), std::string::npos);
    JS_DestroyContext(c2);
}

TEST_F(Hooks, ObjectToStringNamesTheClass)
{
    struct Case {
        const char *expr;
        const char *want;
    } cases[] = {
        {"Object.prototype.toString.call(new Object())", "[object Object]"},
        {"Object.prototype.toString.call(Object.getPrototypeOf(h))", "[object Hooked]"},
        {"Object.prototype.toString.call(h)", "[object Hooked]"},
        {"String(h)", "[object Hooked]"},
        // Made by JS_NewObject with no prototype registered for the class.
        {"Object.prototype.toString.call(track(5))", "[object Tracked]"},
    };
    jsval hv = OBJECT_TO_JSVAL(JS_NewObject(cx, &hooked_class, NULL, NULL));
    ASSERT_TRUE(JS_SetProperty(cx, global, "h", &hv));
    for (const Case &c : cases)
        EXPECT_EQ(eval_string(c.expr), c.want) << c.expr;
}

/* The kind of each argument a native received, in order. */
std::string g_kinds;
JSBool kinds_native(JSContext *cx, uintN argc, jsval *vp)
{
    for (uintN i = 0; i < argc; i++)
        g_kinds += JSVAL_IS_INT(JS_ARGV(cx, vp)[i])      ? 'i'
                   : JSVAL_IS_DOUBLE(JS_ARGV(cx, vp)[i]) ? 'd'
                                                         : '?';
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

/* A number reaches natives, hooks and the host as the engine holds it, as
 * 1.8.5 gave it (each case checked on SpiderMonkey 1.8.5): Math's results
 * are doubles even when integral, arithmetic stores an int when the result
 * is one.  (102's JIT may keep an integral result as a double, and it
 * negates a double into an int: listed in jsapi.h.) */
TEST_F(Hooks, NumbersArriveAsTheEngineHoldsThem)
{
    ASSERT_NE(JS_DefineFunction(cx, global, "kinds", kinds_native, 0, 0), nullptr);
    struct Case {
        const char *args;
        const char *want;
    } cases[] = {
        {"Math.sqrt(16)", "d"},
        {"[Math.sqrt(16)][0]", "d"},
        {"(function () { return Math.sqrt(16); })()", "d"},
        {"Math.sqrt(16) + 0", "i"},
        {"Math.sqrt(2.25) * 2", "i"},
        {"2.5 * 2", "i"},
        {"1e3", "i"},
        {"Math.floor(2.5)", "i"},
        {"-0", "d"},
        {"0.5", "d"},
        {"Math.pow(2, 31)", "d"},
    };
    for (const Case &c : cases) {
        g_kinds.clear();
        eval((std::string("kinds(") + c.args + ")").c_str());
        EXPECT_EQ(g_kinds, c.want) << c.args;
    }
    // The slot a hook sees, what the host reads back, a script's result.
    jsval hv = OBJECT_TO_JSVAL(JS_NewObject(cx, &hooked_class, NULL, NULL));
    ASSERT_TRUE(JS_SetProperty(cx, global, "h", &hv));
    hook_calls.clear();
    eval("h.v = Math.sqrt(16); h.w = Math.sqrt(16) * 1;");
    ASSERT_EQ(hook_calls.size(), 2u);
    jsval v = JSVAL_VOID;
    ASSERT_TRUE(JS_GetProperty(cx, global, "h", &v));
    JSObject *h = JSVAL_TO_OBJECT(v);
    ASSERT_TRUE(JS_GetProperty(cx, h, "v", &v));
    EXPECT_TRUE(JSVAL_IS_DOUBLE(v));
    EXPECT_EQ(JSVAL_TO_DOUBLE(v), 4.0);
    ASSERT_TRUE(JS_GetProperty(cx, h, "w", &v));
    EXPECT_TRUE(JSVAL_IS_INT(v));
    v = eval("Math.sqrt(25)");
    EXPECT_TRUE(JSVAL_IS_DOUBLE(v));
    EXPECT_EQ(JSVAL_TO_DOUBLE(v), 5.0);
}

JSContext *g_finalize_cx = nullptr;
void noting_finalize(JSContext *cx, JSObject *obj) { g_finalize_cx = cx; }

JSClass noting_class = {"Noting",
                        JSCLASS_HAS_PRIVATE,
                        JS_PropertyStub,
                        JS_PropertyStub,
                        JS_PropertyStub,
                        JS_StrictPropertyStub,
                        JS_EnumerateStub,
                        JS_ResolveStub,
                        JS_ConvertStub,
                        noting_finalize,
                        JSCLASS_NO_OPTIONAL_MEMBERS};

/* A finalizer gets the context that ran the collection, not the latest one. */
TEST_F(Hooks, FinalizerGetsTheCollectingContext)
{
    JSObject *g2 = nullptr;
    JSContext *cx2 = new_context(&g2);
    for (JSContext *collector : {cx, cx2}) {
        JS_BeginRequest(cx2);
        ASSERT_NE(JS_NewObject(cx2, &noting_class, NULL, NULL), nullptr);
        JS_EndRequest(cx2);
        g_finalize_cx = nullptr;
        JS_GC(collector);
        EXPECT_EQ(g_finalize_cx, collector);
    }
    JS_DestroyContext(cx2);
}

} // namespace
