/*
 * classes_test.cpp -- classes from JS_InitClass: constructor and method
 * lengths, instanceof, privates and finalizers, the getProperty/setProperty
 * hooks on every get and set (from script and from the host), a hook that
 * reads its own instance without end, read-only properties refused before
 * the setter, JS_SetPropertyAttributes on one object, and the class queries.
 *
 *     build-engine/bin/test_jsapi --gtest_filter='Classes*'
 */
#include "jsapi_fixture.h"

#include <algorithm>
#include <cstring>

namespace {

long g_next_tag = 100;

/* new Hooked() -> an instance whose private is a fresh tag. */
JSBool hooked_construct(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *obj = JS_NewObjectForConstructor(cx, vp);
    if (!obj)
        return JS_FALSE;
    JS_SetPrivate(cx, obj, tag_ptr(g_next_tag++));
    JS_SET_RVAL(cx, vp, OBJECT_TO_JSVAL(obj));
    return JS_TRUE;
}

/* m(x) -> x */
JSBool hooked_m(JSContext *cx, uintN argc, jsval *vp)
{
    JS_SET_RVAL(cx, vp, JS_ARGV(cx, vp)[0]);
    return JS_TRUE;
}

/* tag() -> the tag of `this`, read with JS_GetInstancePrivate; -1 when not a Hooked. */
JSBool hooked_tag(JSContext *cx, uintN argc, jsval *vp)
{
    jsval thisv = JS_THIS(cx, vp);
    JSObject *self = JSVAL_IS_OBJECT(thisv) ? JSVAL_TO_OBJECT(thisv) : NULL;
    void *p = self ? JS_GetInstancePrivate(cx, self, &hooked_class, NULL) : NULL;
    JS_SET_RVAL(cx, vp, INT_TO_JSVAL(p ? (int)(reinterpret_cast<long>(p) >> 4) : -1));
    return JS_TRUE;
}

JSPropertySpec hooked_props[] = {
    {"ro", 1, JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT, NULL, NULL},
    {"rw", 2, JSPROP_ENUMERATE | JSPROP_PERMANENT, NULL, NULL},
    {"cb", 3, JSPROP_PERMANENT, NULL, NULL},
    JS_PS_END};

JSFunctionSpec hooked_methods[] = {JS_FS("m", hooked_m, 1, 0), JS_FS("tag", hooked_tag, 0, 0),
                                   JS_FS_END};

struct Classes : JsTest {
    JSObject *proto = nullptr;
    void SetUp() override
    {
        JsTest::SetUp();
        proto = JS_InitClass(cx, global, NULL, &hooked_class, hooked_construct, 0, hooked_props,
                             hooked_methods, NULL, NULL);
        ASSERT_NE(proto, nullptr);
        // Keep the prototype for the test: it was handed out at top level.
        JS_AddObjectRoot(cx, &proto);
    }
    void TearDown() override
    {
        JS_RemoveObjectRoot(cx, &proto);
        JsTest::TearDown();
    }
};

TEST_F(Classes, ConstructorAndMethodLengths)
{
    struct Case {
        const char *expr;
        int want;
    } cases[] = {
        {"Hooked.length", 0},
        {"Hooked.prototype.m.length", 1},
        {"Hooked.prototype.tag.length", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval_int(c.expr), c.want) << c.expr;
}

TEST_F(Classes, ConstructedObjectsAreInstances)
{
    EXPECT_TRUE(eval_bool("var h = new Hooked(); h instanceof Hooked && Object.getPrototypeOf(h) "
                          "=== Hooked.prototype"));
    EXPECT_TRUE(eval_bool("h.constructor === Hooked"));
    EXPECT_GE(eval_int("h.tag()"), 100);
    // A method called on some other object finds no private.
    EXPECT_EQ(eval_int("Hooked.prototype.tag.call({})"), -1);
    // The prototype is an instance too, without a private.
    EXPECT_EQ(JS_GetClass(cx, proto), &hooked_class);
    EXPECT_TRUE(JS_InstanceOf(cx, proto, &hooked_class, NULL));
    EXPECT_EQ(JS_GetPrivate(cx, proto), nullptr);
    // JS_NewObject finds the class prototype registered by JS_InitClass.
    JSObject *made = JS_NewObject(cx, &hooked_class, NULL, NULL);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(JS_GetPrototype(cx, made), proto);
    EXPECT_FALSE(JS_InstanceOf(cx, made, &tracked_class, NULL));
}

TEST_F(Classes, PropertyTableAttributesOnThePrototype)
{
    struct Case {
        const char *name;
        uintN attrs;
    } cases[] = {
        {"ro", JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT},
        {"rw", JSPROP_ENUMERATE | JSPROP_PERMANENT},
        {"cb", JSPROP_PERMANENT},
    };
    for (const Case &c : cases) {
        uintN attrs = 0;
        JSBool found = JS_FALSE;
        EXPECT_TRUE(JS_GetPropertyAttributes(cx, proto, c.name, &attrs, &found));
        EXPECT_TRUE(found) << c.name;
        EXPECT_EQ(attrs, c.attrs) << c.name;
    }
}

TEST_F(Classes, EveryGetAndSetReachesTheHooks)
{
    eval("var h = new Hooked();");
    struct Case {
        const char *script;
        std::vector<std::string> want;
    } cases[] = {
        {"h.m", {"g m=function"}},
        {"h.m = 5", {"s m=5"}},
        {"h.added = 'abc'", {"s added=abc"}},
        {"h.added", {"g added=abc"}},
        {"h.missing", {"g missing=undefined"}},
        {"h[3] = 7; h[3]", {"s #3=7", "g #3=7"}},
        // Table properties: their tiny ids, until an assignment through the
        // instance gives it a copy of its own (1.8.5's shadowing copy).
        {"h.rw", {"g #2=undefined"}},
        {"h.rw = 2; h.rw", {"s rw=2", "g rw=2"}},
        {"h.ro", {"g #1=undefined"}},
        // Symbol-keyed ids did not exist in 1.8.5: they pass the hooks by.
        {"h[Symbol.iterator]; h[Symbol.iterator] = 1", {}},
    };
    for (const Case &c : cases) {
        hook_calls.clear();
        eval(c.script);
        EXPECT_EQ(calls(), c.want) << c.script;
    }
}

/* An instance whose prototype is another instance: a table property found
 * on that instance's own copy runs the hook by name (the copy has no tiny
 * id), one found further up on the class prototype by its tiny id. */
TEST_F(Classes, TableIdsComeFromThePrototypeOnly)
{
    jsval av = eval("var a = new Hooked(); a.rw = 1; a");
    JSObject *b = JS_NewObject(cx, &hooked_class, JSVAL_TO_OBJECT(av), NULL);
    ASSERT_NE(b, nullptr);
    jsval bv = OBJECT_TO_JSVAL(b);
    ASSERT_TRUE(JS_SetProperty(cx, global, "b", &bv));
    hook_calls.clear();
    EXPECT_EQ(eval_int("b.rw"), 1);
    EXPECT_EQ(text(eval("b.ro")), "undefined");
    EXPECT_EQ(calls(), std::vector<std::string>({"g rw=1", "g #1=undefined"}));
}

/* A class made after the layer's table of names is full (a long-running
 * host has looked up many names by then) still gives its table's tiny ids. */
TEST_F(Classes, TinyIdsAfterManyNames)
{
    static JSClass late_class = {"Late",
                                 JSCLASS_HAS_PRIVATE,
                                 JS_PropertyStub,
                                 JS_PropertyStub,
                                 JS_PropertyStub,
                                 JS_StrictPropertyStub,
                                 JS_EnumerateStub,
                                 JS_ResolveStub,
                                 JS_ConvertStub,
                                 JS_FinalizeStub,
                                 JSCLASS_NO_OPTIONAL_MEMBERS};
    static JSPropertySpec late_props[] = {{"late_entry", 4, JSPROP_ENUMERATE, NULL, NULL},
                                          JS_PS_END};
    late_class.getProperty = hooked_class.getProperty;
    late_class.setProperty = hooked_class.setProperty;
    JSObject *filler = JS_NewObject(cx, NULL, NULL, NULL);
    ASSERT_NE(filler, nullptr);
    for (int i = 0; i < 1500; i++) {
        std::string name = "filler_" + std::to_string(i);
        ASSERT_TRUE(JS_DefineProperty(cx, filler, name.c_str(), JSVAL_ONE, NULL, NULL, 0));
    }
    ASSERT_NE(JS_InitClass(cx, global, NULL, &late_class, hooked_construct, 0, late_props, NULL,
                           NULL, NULL),
              nullptr);
    JS_GC(cx);
    hook_calls.clear();
    eval("var l = new Late(); l.late_entry;");
    EXPECT_EQ(calls(), std::vector<std::string>({"g #4=undefined"}));
}

/* The host's own reads of an instance run the hook as script reads do:
 * the engine's value (own, inherited or missing) in the slot, the hook's
 * value out. */
TEST_F(Classes, HostReadsOfInstancesReachTheHooks)
{
    jsval hv = eval("var h = new Hooked(); h.added = 'abc'; h[3] = 7; h.answer = 1; h");
    ASSERT_TRUE(JS_AddValueRoot(cx, &hv));
    JSObject *h = JSVAL_TO_OBJECT(hv);
    struct Case {
        const char *name;
        jsval override_with;
        std::string want_call;
        std::string want_value;
    } cases[] = {
        {"added", JSVAL_VOID, "g added=abc", "abc"},
        {"m", JSVAL_VOID, "g m=function", "function"},
        {"missing", JSVAL_VOID, "g missing=undefined", "undefined"},
        {"3", JSVAL_VOID, "g #3=7", "7"},
        {"ro", JSVAL_VOID, "g #1=undefined", "undefined"},
        {"answer", INT_TO_JSVAL(42), "g answer=1", "42"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; round++) {
            get_override = c.override_with;
            hook_calls.clear();
            jsval v = JSVAL_NULL;
            ASSERT_TRUE(JS_GetProperty(cx, h, c.name, &v));
            EXPECT_EQ(calls(), std::vector<std::string>({c.want_call}));
            EXPECT_EQ(text(v), c.want_value);
            get_override = JSVAL_VOID;
            JS_GC(cx);
        }
    }
    JS_RemoveValueRoot(cx, &hv);
}

/* Reads itself from its own getProperty hook, without end. */
JSBool endless_get(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    return JS_GetProperty(cx, obj, "again", vp);
}

JSClass endless_class = {"Endless",
                         JSCLASS_HAS_PRIVATE,
                         JS_PropertyStub,
                         JS_PropertyStub,
                         endless_get,
                         JS_StrictPropertyStub,
                         JS_EnumerateStub,
                         JS_ResolveStub,
                         JS_ConvertStub,
                         JS_FinalizeStub,
                         JSCLASS_NO_OPTIONAL_MEMBERS};

/* A hook that reads its own instance again and again ends in an error,
 * from the host and from script, not past the end of the stack. */
TEST_F(Classes, EndlessHookRecursionIsAnError)
{
    // Each level would collect under the stress switch: this is about depth.
    unsigned stress = JS185_StressInterval();
    JS185_SetStressInterval(0);
    ASSERT_NE(JS_InitClass(cx, global, NULL, &endless_class, NULL, 0, NULL, NULL, NULL, NULL),
              nullptr);
    JSObject *obj = JS_NewObject(cx, &endless_class, NULL, NULL);
    ASSERT_NE(obj, nullptr);
    jsval ov = OBJECT_TO_JSVAL(obj);
    ASSERT_TRUE(JS_SetProperty(cx, global, "endless", &ov));
    reports.clear();
    jsval v = JSVAL_VOID;
    EXPECT_FALSE(JS_GetProperty(cx, obj, "start", &v));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("recursion"), std::string::npos) << reports[0].message;
    EXPECT_FALSE(JS_IsExceptionPending(cx));
    EXPECT_TRUE(
        eval_bool("try { endless.start; false } catch (e) { /recursion/.test(String(e)) }"));
    JS185_SetStressInterval(stress);
}

TEST_F(Classes, HotLoopsStillReachTheHooks)
{
    eval("var h = new Hooked(); h.v = 1;");
    hook_calls.clear();
    EXPECT_EQ(eval_int("var sum = 0; for (var i = 0; i < 1500; i++) sum += h.v; sum"), 1500);
    EXPECT_EQ(hook_calls.size(), 1500u);
}

TEST_F(Classes, ReadOnlyPropertyIsRefusedBeforeTheSetter)
{
    eval("var h = new Hooked();");
    hook_calls.clear();
    EXPECT_EQ(text(eval("h.ro = 5; String(h.ro)")), "undefined");
    EXPECT_EQ(calls(), std::vector<std::string>({"g #1=undefined"}));
    hook_calls.clear();
    EXPECT_TRUE(eval_bool("(function () { 'use strict'; try { h.ro = 5; return false; }"
                          " catch (e) { return e instanceof TypeError; } })()"));
    EXPECT_TRUE(calls().empty());
}

TEST_F(Classes, GetterSlotHoldsTheEngineValueAndTheHookReplacesIt)
{
    eval("var h = new Hooked(); h.answer = 1;");
    get_override = INT_TO_JSVAL(42);
    hook_calls.clear();
    EXPECT_EQ(eval_int("h.answer"), 42);
    ASSERT_EQ(hook_calls.size(), 1u);
    EXPECT_EQ(hook_calls[0].slot, "1");
    get_override = JSVAL_VOID;
}

TEST_F(Classes, SetPropertyAttributesChangesOneObjectOnly)
{
    eval("var a = new Hooked(), b = new Hooked(); a.own = 1;");
    jsval av = eval("a");
    JSObject *a = JSVAL_TO_OBJECT(av);
    JSBool found = JS_FALSE;
    // Inherited from the prototype: a gets an own read-only copy.
    EXPECT_TRUE(JS_SetPropertyAttributes(cx, a, "cb", JSPROP_READONLY | JSPROP_PERMANENT, &found));
    EXPECT_TRUE(found);
    // Own property.
    EXPECT_TRUE(JS_SetPropertyAttributes(cx, a, "own", JSPROP_READONLY, &found));
    EXPECT_TRUE(found);
    EXPECT_TRUE(JS_SetPropertyAttributes(cx, a, "nothing", JSPROP_READONLY, &found));
    EXPECT_FALSE(found);

    hook_calls.clear();
    EXPECT_EQ(text(eval("a.cb = 1; b.cb = 2; a.own = 3; [String(a.cb), b.cb, a.own].join()")),
              "undefined,2,1");
    EXPECT_EQ(std::count_if(hook_calls.begin(), hook_calls.end(),
                            [](const HookCall &c) { return c.kind == 's' && c.id == "own"; }),
              0);
    EXPECT_EQ(std::count_if(hook_calls.begin(), hook_calls.end(),
                            [](const HookCall &c) { return c.kind == 's' && c.id == "cb"; }),
              1);
    // A permanent read-only property cannot become writable again.
    EXPECT_TRUE(JS_SetPropertyAttributes(cx, a, "cb", JSPROP_ENUMERATE, &found));
    uintN attrs = 0;
    EXPECT_TRUE(JS_GetPropertyAttributes(cx, a, "cb", &attrs, &found));
    EXPECT_EQ(attrs, (uintN)(JSPROP_READONLY | JSPROP_PERMANENT));
    uintN proto_attrs = 0;
    EXPECT_TRUE(JS_GetPropertyAttributes(cx, proto, "cb", &proto_attrs, &found));
    EXPECT_EQ(proto_attrs, (uintN)JSPROP_PERMANENT);
}

TEST_F(Classes, InstancesEnumerateAndStringifyLikePlainObjects)
{
    EXPECT_EQ(eval_string("var h = new Hooked(); h.x = 1; h.y = 'z'; JSON.stringify(h)"),
              "{\"x\":1,\"y\":\"z\"}");
    EXPECT_EQ(eval_string("var keys = []; for (var k in h) keys.push(k); keys.join()"),
              "x,y,ro,rw");
}

TEST_F(Classes, DroppedInstancesAreFinalizedWithTheirPrivate)
{
    struct Case {
        const char *make;
        bool proxy;
    } cases[] = {{"track(61)", false}, {"new Hooked()", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.make);
        g_finalized.clear();
        long tag = c.proxy ? g_next_tag : 61;
        std::string script = std::string("var dropped = ") + c.make + "; gc();";
        eval(script.c_str());
        EXPECT_EQ(g_finalized[tag], 0);
        eval("dropped = null; gc();");
        EXPECT_EQ(g_finalized[tag], 1);
    }
}

TEST_F(Classes, SameClassOnTwoGlobals)
{
    JSObject *g2 = nullptr;
    JSContext *cx2 = new_context(&g2);
    JSObject *proto2 = JS_InitClass(cx2, g2, NULL, &hooked_class, hooked_construct, 0, hooked_props,
                                    hooked_methods, NULL, NULL);
    ASSERT_NE(proto2, nullptr);
    EXPECT_NE(proto2, proto);
    const char *src = "var x = new Hooked(); x instanceof Hooked && x.m(3) === 3";
    jsval rv = JSVAL_VOID;
    EXPECT_TRUE(JS_EvaluateScript(cx2, g2, src, (uintN)strlen(src), "two.js", 1, &rv));
    EXPECT_EQ(rv, JSVAL_TRUE);
    EXPECT_TRUE(eval_bool(src));
    // Objects of one global are instances of their own global's class only.
    jsval other = JSVAL_VOID;
    JS_GetProperty(cx2, g2, "x", &other);
    JS_SetProperty(cx, global, "other", &other);
    EXPECT_FALSE(eval_bool("other instanceof Hooked"));
    EXPECT_EQ(JS_GetClass(cx, JSVAL_TO_OBJECT(other)), &hooked_class);
    JS_DestroyContext(cx2);
}

TEST_F(Classes, PrototypeOfAGoneGlobalIsFinalizedWithANullPrivate)
{
    JSObject *g2 = nullptr;
    JSContext *cx2 = new_context(&g2);
    JS_BeginRequest(cx2);
    ASSERT_NE(JS_InitClass(cx2, g2, NULL, &hooked_class, hooked_construct, 0, hooked_props,
                           hooked_methods, NULL, NULL),
              nullptr);
    JS_EndRequest(cx2);
    JS_GC(cx); // earlier tests' leftovers go first
    int before = g_finalized[-1];
    JS_DestroyContext(cx2);
    JS_GC(cx);
    EXPECT_EQ(g_finalized[-1], before + 1);
    // This global's prototype is alive and still works.
    EXPECT_TRUE(eval_bool("new Hooked() instanceof Hooked"));
}

std::string op_id(jsid id)
{
    if (JSID_IS_INT(id))
        return "#" + std::to_string(JSID_TO_INT(id));
    char *bytes = JS_EncodeString(g_test->cx, JSID_TO_STRING(id));
    std::string s = bytes ? bytes : "?";
    JS_free(g_test->cx, bytes);
    return s;
}

/* Property ops that log what they see; op_inc_get also adds one to the slot,
 * op_inc_set adds one to the value being stored. */
JSBool op_get(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    g_test->hook_calls.push_back(HookCall{'G', op_id(id), g_test->text(*vp)});
    return JS_TRUE;
}

JSBool op_inc_get(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    op_get(cx, obj, id, vp);
    if (JSVAL_IS_INT(*vp))
        *vp = INT_TO_JSVAL(JSVAL_TO_INT(*vp) + 1);
    return JS_TRUE;
}

JSBool op_set(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp)
{
    g_test->hook_calls.push_back(HookCall{'S', op_id(id), g_test->text(*vp)});
    return JS_TRUE;
}

JSBool op_inc_set(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp)
{
    op_set(cx, obj, id, strict, vp);
    if (JSVAL_IS_INT(*vp))
        *vp = INT_TO_JSVAL(JSVAL_TO_INT(*vp) + 1);
    return JS_TRUE;
}

/* A property with ops and no JSPROP_SHARED keeps a value slot: the ops see
 * it, what a getter leaves is kept, what a setter leaves is stored, and with
 * no setter the assigned value is stored.  JSPROP_SHARED keeps no slot. */
TEST_F(Classes, PropertyOpsKeepAValueSlot)
{
    struct Case {
        const char *label;
        JSPropertyOp getter;
        JSStrictPropertyOp setter;
        uintN attrs;
        const char *script; /* run on ops.p */
        const char *want;   /* the script's value */
        std::vector<std::string> calls;
    } cases[] = {
        {"initial value", op_get, op_set, 0, "ops.p", "5", {"G p=5"}},
        {"setter result stored",
         op_get,
         op_inc_set,
         0,
         "ops.p = 7; ops.p",
         "8",
         {"S p=7", "G p=8"}},
        {"getter result kept",
         op_inc_get,
         op_set,
         0,
         "ops.p + ',' + ops.p",
         "6,7",
         {"G p=5", "G p=6"}},
        {"no setter stores", op_get, NULL, 0, "ops.p = 4; ops.p", "4", {"G p=4"}},
        {"stub setter stores",
         op_get,
         JS_StrictPropertyStub,
         0,
         "ops.p = 4; ops.p",
         "4",
         {"G p=4"}},
        {"no getter", NULL, op_inc_set, 0, "ops.p = 1; ops.p", "2", {"S p=1"}},
        {"read-only", op_get, op_set, JSPROP_READONLY, "ops.p = 4; ops.p", "5", {"G p=5"}},
        {"shared",
         op_inc_get,
         op_inc_set,
         JSPROP_SHARED,
         "ops.p = 4; String(ops.p)",
         "undefined",
         {"S p=4", "G p=undefined"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        JSObject *obj = JS_NewObject(cx, NULL, NULL, NULL);
        ASSERT_NE(obj, nullptr);
        ASSERT_TRUE(JS_DefineProperty(cx, obj, "p", INT_TO_JSVAL(5), c.getter, c.setter, c.attrs));
        jsval ov = OBJECT_TO_JSVAL(obj);
        ASSERT_TRUE(JS_SetProperty(cx, global, "ops", &ov));
        hook_calls.clear();
        EXPECT_EQ(text(eval(c.script)), c.want);
        std::vector<std::string> got;
        for (const HookCall &h : hook_calls)
            got.push_back(std::string(1, h.kind) + " " + h.id + "=" + h.slot);
        EXPECT_EQ(got, c.calls);
        // The host reads the same slot.
        jsval v = JSVAL_VOID;
        hook_calls.clear();
        ASSERT_TRUE(JS_GetProperty(cx, obj, "p", &v));
        EXPECT_EQ(hook_calls.size(), c.getter ? 1u : 0u);
    }
    // A table entry's ops receive its tiny id, as in 1.8.5.
    JSObject *obj = JS_NewObject(cx, NULL, NULL, NULL);
    JSPropertySpec specs[] = {{"tiny", 5, JSPROP_ENUMERATE, op_get, op_inc_set}, JS_PS_END};
    ASSERT_TRUE(JS_DefineProperties(cx, obj, specs));
    jsval ov = OBJECT_TO_JSVAL(obj);
    JS_SetProperty(cx, global, "ops", &ov);
    hook_calls.clear();
    EXPECT_EQ(eval_int("ops.tiny = 4; ops.tiny"), 5);
    ASSERT_EQ(hook_calls.size(), 2u);
    EXPECT_EQ(hook_calls[0].id, "#5");
    EXPECT_EQ(hook_calls[1].id, "#5");
}

/* As on SpiderMonkey 1.8.5: the script's var becomes the instance's. */
TEST_F(Classes, InstanceAsEvaluationScope)
{
    jsval hv = eval("var h = new Hooked(); h.k = 'v w'; h");
    JSObject *h = JSVAL_TO_OBJECT(hv);
    hook_calls.clear();
    EXPECT_EQ(eval_string("var seen = k; JSON.stringify(this)", h),
              "{\"k\":\"v w\",\"seen\":\"v w\"}");
    EXPECT_TRUE(eval_bool("'seen' in h && !('seen' in this)"));
    // The free name k resolved on the instance, through its getProperty hook.
    EXPECT_EQ(std::count_if(hook_calls.begin(), hook_calls.end(),
                            [](const HookCall &c) { return c.kind == 'g' && c.id == "k"; }),
              2);
}

TEST_F(Classes, ClassOfEngineObjects)
{
    struct Case {
        const char *expr;
        const char *name;
    } cases[] = {{"({})", "Object"},
                 {"[1, 2]", "Array"},
                 {"(function () {})", "Function"},
                 {"Hooked.prototype.m", "Function"},
                 {"new Hooked()", "Hooked"}};
    for (const Case &c : cases) {
        jsval v = eval(c.expr);
        ASSERT_TRUE(JSVAL_IS_OBJECT(v) && !JSVAL_IS_NULL(v)) << c.expr;
        JSClass *cls = JS_GetClass(cx, JSVAL_TO_OBJECT(v));
        ASSERT_NE(cls, nullptr) << c.expr;
        EXPECT_STREQ(cls->name, c.name) << c.expr;
    }
}

} // namespace
