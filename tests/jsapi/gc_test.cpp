/*
 * gc_test.cpp -- what keeps values alive and what lets them go: roots by
 * address, values handed to and made inside natives, dropped script values,
 * roots touched from finalizers, allocating calls refused inside them, the
 * trampoline's JSBool reading and padding, and the stress switch.
 *
 *     JS185_GC_STRESS=1 build-engine/bin/test_jsapi --gtest_filter='Gc*'
 */
#include "jsapi_fixture.h"

#include <cstring>

namespace {

using Gc = JsTest;

/* hold(obj, str, extra) -> obj.k + str, read after a full collection. */
JSBool native_hold(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    JS_GC(cx);
    jsval k = JSVAL_VOID;
    if (!JSVAL_IS_OBJECT(argv[0]) || JSVAL_IS_NULL(argv[0]) ||
        !JS_GetProperty(cx, JSVAL_TO_OBJECT(argv[0]), "k", &k))
        return JS_FALSE;
    std::string out = g_test->text(k) + "|" + g_test->text(argv[1]) + "|" + g_test->text(argv[2]);
    JS_SET_RVAL(cx, vp, STRING_TO_JSVAL(JS_NewStringCopyZ(cx, out.c_str())));
    return JS_TRUE;
}

/* made_then_gc(tag) -> true when a Tracked object made here survives a
 * collection inside this native and is still usable. */
JSBool native_made_then_gc(JSContext *cx, uintN argc, jsval *vp)
{
    int32 tag = 0;
    JS_ValueToECMAInt32(cx, JS_ARGV(cx, vp)[0], &tag);
    JSObject *obj = JS_NewObject(cx, &tracked_class, NULL, NULL);
    JS_SetPrivate(cx, obj, tag_ptr(tag));
    JSString *s = JS_NewStringCopyZ(cx, "kept string");
    JS_GC(cx);
    jsval v = STRING_TO_JSVAL(s);
    JSBool ok = g_finalized[tag] == 0 && JS_SetProperty(cx, obj, "s", &v) &&
                JS_GetProperty(cx, obj, "s", &v) && g_test->text(v) == "kept string";
    JS_SET_RVAL(cx, vp, BOOLEAN_TO_JSVAL(ok));
    return JS_TRUE;
}

JSBool g_next_result = JS_TRUE;

/* result() -> undefined, returning g_next_result as the native's JSBool. */
JSBool native_result(JSContext *cx, uintN argc, jsval *vp)
{
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return g_next_result;
}

void define(JSContext *cx, JSObject *global)
{
    JS_DefineFunction(cx, global, "hold", native_hold, 3, 0);
    JS_DefineFunction(cx, global, "made_then_gc", native_made_then_gc, 1, 0);
    JS_DefineFunction(cx, global, "result", native_result, 0, 0);
}

TEST_F(Gc, RootedObjectSurvivesUntilRootRemoved)
{
    for (bool value_root : {true, false}) {
        SCOPED_TRACE(value_root ? "value root" : "object root");
        g_finalized.clear();
        size_t roots_before = JS185_RootCount();
        jsval v = JSVAL_NULL;
        JSObject *obj = NULL;
        JS_BeginRequest(cx);
        JSObject *made = JS_NewObject(cx, &tracked_class, NULL, NULL);
        ASSERT_NE(made, nullptr);
        JS_SetPrivate(cx, made, tag_ptr(7));
        if (value_root) {
            v = OBJECT_TO_JSVAL(made);
            EXPECT_TRUE(JS_AddValueRoot(cx, &v));
        } else {
            obj = made;
            EXPECT_TRUE(JS_AddObjectRoot(cx, &obj));
        }
        JS_EndRequest(cx);
        EXPECT_EQ(JS185_RootCount(), roots_before + 1);
        JS_GC(cx);
        eval("gc(); gc();");
        EXPECT_EQ(g_finalized[7], 0);
        JSObject *held = value_root ? JSVAL_TO_OBJECT(v) : obj;
        jsval five = INT_TO_JSVAL(5), back = JSVAL_VOID;
        EXPECT_TRUE(JS_SetProperty(cx, held, "x", &five));
        EXPECT_TRUE(JS_GetProperty(cx, held, "x", &back));
        EXPECT_EQ(back, INT_TO_JSVAL(5));
        EXPECT_EQ(JS_GetPrivate(cx, held), tag_ptr(7));

        if (value_root)
            EXPECT_TRUE(JS_RemoveValueRoot(cx, &v));
        else
            EXPECT_TRUE(JS_RemoveObjectRoot(cx, &obj));
        EXPECT_EQ(JS185_RootCount(), roots_before);
        JS_GC(cx);
        EXPECT_EQ(g_finalized[7], 1);
    }
}

/* Many roots, taken away half at a time in different orders: every object
 * still rooted survives a collection, every one let go is finalized, and
 * an address registered twice counts (and is removed) once. */
TEST_F(Gc, ManyRootsLetGoInAnyOrderKeepTheRestAlive)
{
    const int n = JS185_StressInterval() != 0 ? 150 : 600;
    enum Order { Forward, Backward, Interleaved };
    for (Order order : {Forward, Backward, Interleaved}) {
        SCOPED_TRACE(order == Forward ? "forward" : order == Backward ? "backward" : "interleaved");
        g_finalized.clear();
        size_t roots_before = JS185_RootCount();
        std::vector<JSObject *> held(n, nullptr);
        JS_BeginRequest(cx);
        for (int i = 0; i < n; i++) {
            held[i] = JS_NewObject(cx, &tracked_class, NULL, NULL);
            ASSERT_NE(held[i], nullptr);
            JS_SetPrivate(cx, held[i], tag_ptr(1000 + i));
            ASSERT_TRUE(JS_AddObjectRoot(cx, &held[i]));
        }
        EXPECT_TRUE(JS_AddObjectRoot(cx, &held[0])); // again: still one root
        JS_EndRequest(cx);
        EXPECT_EQ(JS185_RootCount(), roots_before + n);

        // The order in which the first half of the roots goes.
        std::vector<int> first;
        for (int k = 0; k < n / 2; k++)
            first.push_back(order == Forward ? k : order == Backward ? n - 1 - k : 2 * k);
        std::vector<bool> gone(n, false);
        for (int i : first) {
            EXPECT_TRUE(JS_RemoveObjectRoot(cx, &held[i]));
            gone[i] = true;
        }
        EXPECT_EQ(JS185_RootCount(), roots_before + n - first.size());
        JS_GC(cx);
        for (int i = 0; i < n; i++)
            ASSERT_EQ(g_finalized[1000 + i], gone[i] ? 1 : 0) << "object " << i;
        for (int i = 0; i < n; i++)
            if (!gone[i]) {
                EXPECT_EQ(JS_GetPrivate(cx, held[i]), tag_ptr(1000 + i));
                EXPECT_TRUE(JS_RemoveObjectRoot(cx, &held[i]));
            }
        EXPECT_EQ(JS185_RootCount(), roots_before);
        JS_GC(cx);
        for (int i = 0; i < n; i++)
            ASSERT_EQ(g_finalized[1000 + i], 1) << "object " << i;
    }
}

TEST_F(Gc, RootedStringKeepsItsText)
{
    JSString *s = NULL;
    JS_BeginRequest(cx);
    std::string want(200, 'q');
    s = JS_NewStringCopyZ(cx, want.c_str());
    JS_AddStringRoot(cx, &s);
    JS_EndRequest(cx);
    JS_GC(cx);
    eval("var junk = []; for (var i = 0; i < 2000; i++) junk.push('x' + i); junk = null; gc();");
    char *bytes = JS_EncodeString(cx, s);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes), want);
    JS_free(cx, bytes);
    JS_RemoveStringRoot(cx, &s);
}

TEST_F(Gc, ValuesHandedToANativeSurviveACollectionInIt)
{
    define(cx, global);
    // The object and string exist only as the native's arguments; the third
    // argument is missing and padded with undefined.
    EXPECT_EQ(eval_string("var n = 41; hold({k: 'obj' + (n + 1)}, 'str' + n)"),
              "obj42|str41|undefined");
    EXPECT_EQ(eval_string("hold({k: [1, 2].join('-')}, 'a', 'b' + 'c')"), "1-2|a|bc");
}

TEST_F(Gc, ValueMadeInANativeLivesUntilTheNativeReturns)
{
    define(cx, global);
    EXPECT_TRUE(eval_bool("made_then_gc(9)"));
    // Nothing references it any more: the next collection takes it.
    EXPECT_EQ(eval_int("gc(); fin(9)"), 1);
}

TEST_F(Gc, DroppedScriptValuesAreCollected)
{
    EXPECT_EQ(eval_int("var x = track(3); gc(); fin(3)"), 0);
    EXPECT_EQ(eval_int("x = null; gc(); fin(3)"), 1);
    // A value only a closure holds lives as long as the closure.
    EXPECT_EQ(
        eval_int("var f = (function () { var t = track(4); return function () { return t; }; })();"
                 "gc(); fin(4)"),
        0);
    EXPECT_EQ(eval_int("f = null; gc(); fin(4)"), 1);
}

struct Holder {
    jsval held;  /* rooted while the holder lives */
    jsval extra; /* rooted and unrooted by the finalizer itself */
    int finalized;
};

void holder_finalize(JSContext *cx, JSObject *obj)
{
    Holder *h = static_cast<Holder *>(JS_GetPrivate(cx, obj));
    if (!h)
        return;
    h->finalized++;
    h->extra = JSVAL_NULL;
    JS_AddValueRoot(cx, &h->extra);
    JS_RemoveValueRoot(cx, &h->extra);
    JS_RemoveValueRoot(cx, &h->held);
    JS_SetPrivate(cx, obj, NULL);
}

JSClass holder_class = {"Holder",
                        JSCLASS_HAS_PRIVATE,
                        JS_PropertyStub,       /* addProperty */
                        JS_PropertyStub,       /* delProperty */
                        JS_PropertyStub,       /* getProperty */
                        JS_StrictPropertyStub, /* setProperty */
                        JS_EnumerateStub,      /* enumerate */
                        JS_ResolveStub,        /* resolve */
                        JS_ConvertStub,        /* convert */
                        holder_finalize,       /* finalize */
                        JSCLASS_NO_OPTIONAL_MEMBERS};

TEST_F(Gc, FinalizerRemovesARoot)
{
    Holder h = {JSVAL_NULL, JSVAL_NULL, 0};
    size_t roots_before = JS185_RootCount();
    JS_BeginRequest(cx);
    JSObject *holder = JS_NewObject(cx, &holder_class, NULL, NULL);
    JS_SetPrivate(cx, holder, &h);
    JSObject *held = JS_NewObject(cx, &tracked_class, NULL, NULL);
    JS_SetPrivate(cx, held, tag_ptr(11));
    h.held = OBJECT_TO_JSVAL(held);
    JS_AddValueRoot(cx, &h.held);
    JS_EndRequest(cx);
    EXPECT_EQ(JS185_RootCount(), roots_before + 1);

    JS_GC(cx); // the holder goes; its finalizer lets go of the held object
    EXPECT_EQ(h.finalized, 1);
    EXPECT_EQ(JS185_RootCount(), roots_before);
    JS_GC(cx);
    EXPECT_EQ(g_finalized[11], 1);
}

/* What a finalizer got from allocating calls: each must be refused while
 * the collection runs. */
struct FinalizerAllocations {
    int finalized = 0;
    int allocated = 0;
};
FinalizerAllocations g_finalizer_allocations;

void allocating_finalize(JSContext *cx, JSObject *obj)
{
    if (!JS_GetPrivate(cx, obj))
        return;
    g_finalizer_allocations.finalized++;
    if (JS_NewStringCopyZ(cx, "made in a finalizer"))
        g_finalizer_allocations.allocated++;
    if (JS_NewObject(cx, NULL, NULL, NULL))
        g_finalizer_allocations.allocated++;
    if (JS_NewArrayObject(cx, 0, NULL))
        g_finalizer_allocations.allocated++;
}

JSClass allocating_class = {"Allocating",
                            JSCLASS_HAS_PRIVATE,
                            JS_PropertyStub,
                            JS_PropertyStub,
                            JS_PropertyStub,
                            JS_StrictPropertyStub,
                            JS_EnumerateStub,
                            JS_ResolveStub,
                            JS_ConvertStub,
                            allocating_finalize,
                            JSCLASS_NO_OPTIONAL_MEMBERS};

TEST_F(Gc, AllocatingCallsAreRefusedInAFinalizerAndWorkAgainAfterIt)
{
    g_finalizer_allocations = FinalizerAllocations{};
    JS_BeginRequest(cx);
    JSObject *obj = JS_NewObject(cx, &allocating_class, NULL, NULL);
    JS_SetPrivate(cx, obj, tag_ptr(1));
    JS_EndRequest(cx);
    JS_GC(cx);
    EXPECT_EQ(g_finalizer_allocations.finalized, 1);
    EXPECT_EQ(g_finalizer_allocations.allocated, 0);
    // Once the collection is over, the same calls succeed.
    EXPECT_NE(JS_NewStringCopyZ(cx, "after"), nullptr);
    EXPECT_NE(JS_NewObject(cx, NULL, NULL, NULL), nullptr);
    EXPECT_NE(JS_NewArrayObject(cx, 0, NULL), nullptr);
}

TEST_F(Gc, NativeResultIsReadAsNonZero)
{
    define(cx, global);
    struct Case {
        JSBool result;
        bool continues;
    } cases[] = {{JS_TRUE, true}, {256, true}, {-1, true}, {JS_FALSE, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        g_next_result = c.result;
        jsval rval = JSVAL_VOID;
        JSBool ok = try_eval("result(); 'went on'", NULL, "test.js", 1, &rval);
        EXPECT_EQ(ok != 0, c.continues);
        if (c.continues) {
            EXPECT_EQ(text(rval), "went on");
        }
    }
    g_next_result = JS_TRUE;
}

TEST_F(Gc, StressSwitchCollectsBeforeAllocatingCalls)
{
    unsigned saved = JS185_StressInterval();
    JS185_SetStressInterval(1);
    uint64_t before = JS185_CollectionCount();
    for (int i = 0; i < 5; i++)
        JS_NewStringCopyZ(cx, "s");
    EXPECT_GE(JS185_CollectionCount() - before, 5u);
    // Finalizers still see their private under the switch.
    EXPECT_EQ(eval_int("var t = track(5); t = null; gc(); fin(5)"), 1);
    JS185_SetStressInterval(0);
    before = JS185_CollectionCount();
    for (int i = 0; i < 5; i++)
        JS_NewStringCopyZ(cx, "s");
    EXPECT_EQ(JS185_CollectionCount(), before);
    JS185_SetStressInterval(saved);
}

} // namespace
