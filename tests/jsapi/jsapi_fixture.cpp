/*
 * jsapi_fixture.cpp -- the engine test fixture (see jsapi_fixture.h): the
 * binary's one runtime, per-test contexts, the Tracked and Hooked classes
 * and the script natives gc(), fin(tag) and track(tag).
 *
 *     JsTest::SetUp: JS_NewContext + JS_NewCompartmentAndGlobalObject
 *     JsTest::TearDown: JS_DestroyContext
 */
#include "jsapi_fixture.h"

#include <cstring>

// Shared by the whole process, since a finalizer is handed no fixture. SetUp empties it, so an
// object left from an earlier test and finalized after that still counts in the running test.
std::map<long, int> g_finalized;
// Set before the test's context is made and cleared after it is destroyed, so callbacks run during
// either step still find the fixture. They do nothing while it is null.
JsTest *g_test = nullptr;

namespace {

// Made once before the first test; each fixture borrows it through rt.
JSRuntime *g_rt = nullptr;

void keep_report(JSContext *cx, const char *message, JSErrorReport *r)
{
    if (!g_test)
        return;
    g_test->reports.push_back(Report{message ? message : "", r && r->filename ? r->filename : "",
                                     r ? r->lineno : 0, r ? r->flags : 0});
}

void tracked_finalize(JSContext *cx, JSObject *obj)
{
    EXPECT_NE(cx, nullptr);
    void *p = JS_GetPrivate(cx, obj);
    // The shift undoes tag_ptr: tag 3 is stored as 48, and 48 >> 4 is 3 again. Tag 0 is stored as
    // a null pointer, so it counts under -1.
    g_finalized[p ? reinterpret_cast<long>(p) >> 4 : -1]++;
}

// Int id 7 becomes "#7", which keeps it apart from the string id "7"; an id of neither kind
// becomes "?".
std::string id_text(JSContext *cx, jsid id)
{
    if (JSID_IS_INT(id))
        return "#" + std::to_string(JSID_TO_INT(id));
    if (!JSID_IS_STRING(id))
        return "?";
    char *bytes = JS_EncodeString(cx, JSID_TO_STRING(id));
    std::string s = bytes ? bytes : "";
    JS_free(cx, bytes);
    return s;
}

JSBool hooked_get(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    if (!g_test)
        return JS_TRUE;
    // Logged before the override below, so the entry shows the slot as the hook received it.
    g_test->hook_calls.push_back(HookCall{'g', id_text(cx, id), g_test->text(*vp)});
    if (!JSVAL_IS_VOID(g_test->get_override) && id_text(cx, id) == "answer")
        *vp = g_test->get_override;
    return JS_TRUE;
}

// Only logs; *vp is the value being assigned and is left unchanged.
JSBool hooked_set(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp)
{
    if (!g_test)
        return JS_TRUE;
    g_test->hook_calls.push_back(HookCall{'s', id_text(cx, id), g_test->text(*vp)});
    return JS_TRUE;
}

/* gc() -> undefined: a full collection. */
JSBool native_gc(JSContext *cx, uintN argc, jsval *vp)
{
    JS_GC(cx);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

/* fin(tag) -> number of finalizations of Tracked objects with that tag. */
JSBool native_fin(JSContext *cx, uintN argc, jsval *vp)
{
    int32 tag = 0;
    JS_ValueToECMAInt32(cx, JS_ARGV(cx, vp)[0], &tag);
    // Indexing the map adds a zero entry for a tag not yet seen, so the script gets 0.
    JS_SET_RVAL(cx, vp, INT_TO_JSVAL(g_finalized[tag]));
    return JS_TRUE;
}

/* track(tag) -> a new Tracked object with that tag. */
JSBool native_track(JSContext *cx, uintN argc, jsval *vp)
{
    int32 tag = 0;
    JS_ValueToECMAInt32(cx, JS_ARGV(cx, vp)[0], &tag);
    JSObject *obj = JS_NewObject(cx, &tracked_class, NULL, NULL);
    if (!obj)
        return JS_FALSE;
    // Until this call the private is null, and the finalizer would count the object under -1.
    JS_SetPrivate(cx, obj, tag_ptr(tag));
    JS_SET_RVAL(cx, vp, OBJECT_TO_JSVAL(obj));
    return JS_TRUE;
}

JSClass global_class = {"global",
                        0,
                        JS_PropertyStub,       /* addProperty */
                        JS_PropertyStub,       /* delProperty */
                        JS_PropertyStub,       /* getProperty */
                        JS_StrictPropertyStub, /* setProperty */
                        JS_EnumerateStub,      /* enumerate */
                        JS_ResolveStub,        /* resolve */
                        JS_ConvertStub,        /* convert */
                        JS_FinalizeStub,       /* finalize */
                        JSCLASS_NO_OPTIONAL_MEMBERS};

JSFunctionSpec test_natives[] = {JS_FS("gc", native_gc, 0, 0), JS_FS("fin", native_fin, 1, 0),
                                 JS_FS("track", native_track, 1, 0), JS_FS_END};

// The test framework runs SetUp before the first test and TearDown after the last one. The runtime
// has to be destroyed before JS_ShutDown ends the engine.
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_rt = JS_NewRuntime(32L * 1024 * 1024); }
    void TearDown() override
    {
        JS_DestroyRuntime(g_rt);
        JS_ShutDown();
    }
};

// Initializing this variable is what registers the environment, before main runs. The framework
// takes ownership of the object and deletes it.
const ::testing::Environment *const g_env =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace

JSClass tracked_class = {"Tracked",
                         JSCLASS_HAS_PRIVATE,
                         JS_PropertyStub,       /* addProperty */
                         JS_PropertyStub,       /* delProperty */
                         JS_PropertyStub,       /* getProperty */
                         JS_StrictPropertyStub, /* setProperty */
                         JS_EnumerateStub,      /* enumerate */
                         JS_ResolveStub,        /* resolve */
                         JS_ConvertStub,        /* convert */
                         tracked_finalize,      /* finalize */
                         JSCLASS_NO_OPTIONAL_MEMBERS};

// Shares the finalizer of Tracked, so these objects are counted too, under -1 unless a test gives
// them a private.
JSClass hooked_class = {"Hooked",
                        JSCLASS_HAS_PRIVATE,
                        JS_PropertyStub,  /* addProperty */
                        JS_PropertyStub,  /* delProperty */
                        hooked_get,       /* getProperty */
                        hooked_set,       /* setProperty */
                        JS_EnumerateStub, /* enumerate */
                        JS_ResolveStub,   /* resolve */
                        JS_ConvertStub,   /* convert */
                        tracked_finalize, /* finalize */
                        JSCLASS_NO_OPTIONAL_MEMBERS};

// Needs rt to be set. The reporter goes in first, so errors raised while the global is being
// filled are kept. A test that calls this itself must destroy the context it gets.
JSContext *JsTest::new_context(JSObject **global_out)
{
    JSContext *c = JS_NewContext(rt, 8192);
    JS_SetErrorReporter(c, keep_report);
    JSObject *g = JS_NewCompartmentAndGlobalObject(c, &global_class, NULL);
    JS_InitStandardClasses(c, g);
    JS_DefineFunctions(c, g, test_natives);
    *global_out = g;
    return c;
}

void JsTest::SetUp()
{
    ASSERT_NE(g_rt, nullptr);
    rt = g_rt;
    g_test = this;
    g_finalized.clear();
    cx = new_context(&global);
    ASSERT_NE(global, nullptr);
}

void JsTest::TearDown()
{
    JS_DestroyContext(cx);
    g_test = nullptr;
}

// Undefined and functions are answered before any conversion, so a function gives "function" and
// not its source. Null carries the object tag in this API, hence the separate check before the
// value is used as an object. A failed conversion gives "<error>".
std::string JsTest::text(jsval v)
{
    if (JSVAL_IS_VOID(v))
        return "undefined";
    if (JSVAL_IS_OBJECT(v) && !JSVAL_IS_NULL(v) && JS_ObjectIsFunction(cx, JSVAL_TO_OBJECT(v)))
        return "function";
    JSString *s = JS_ValueToString(cx, v);
    char *bytes = s ? JS_EncodeString(cx, s) : NULL;
    std::string out = bytes ? bytes : "<error>";
    JS_free(cx, bytes);
    return out;
}

// Records no test failure itself; the caller judges the result. A null rval is replaced by a local
// that is thrown away.
JSBool JsTest::try_eval(const char *src, JSObject *obj, const char *file, unsigned line,
                        jsval *rval)
{
    jsval dummy;
    return JS_EvaluateScript(cx, obj ? obj : global, src, (uintN)std::strlen(src), file, line,
                             rval ? rval : &dummy);
}

jsval JsTest::eval(const char *src, JSObject *obj)
{
    jsval rval = JSVAL_VOID;
    // Only reports added by this evaluation count: with one already kept, a second makes 2 > 1 and
    // fails the test, even if the script itself succeeded, as with a warning.
    size_t before = reports.size();
    EXPECT_TRUE(try_eval(src, obj, "test.js", 1, &rval)) << src;
    if (reports.size() > before)
        ADD_FAILURE() << src << ": " << reports.back().message;
    return rval;
}

int JsTest::eval_int(const char *src, JSObject *obj)
{
    jsval v = eval(src, obj);
    EXPECT_TRUE(JSVAL_IS_INT(v)) << src << " gave " << text(v);
    // The failure is already recorded, and this value lets the test go on. A result held as a
    // double, such as 2.5, ends here too.
    return JSVAL_IS_INT(v) ? JSVAL_TO_INT(v) : -999999;
}

// Takes the finished value, so the script runs once and src serves only the message. A value that
// is no boolean fails the test and yields false.
static bool eval_bool_of(JsTest *t, jsval v, const char *src)
{
    EXPECT_TRUE(JSVAL_IS_BOOLEAN(v)) << src << " gave " << t->text(v);
    return JSVAL_IS_BOOLEAN(v) && JSVAL_TO_BOOLEAN(v);
}

bool JsTest::eval_bool(const char *src, JSObject *obj)
{
    return eval_bool_of(this, eval(src, obj), src);
}

std::string JsTest::eval_string(const char *src, JSObject *obj)
{
    jsval v = eval(src, obj);
    EXPECT_TRUE(JSVAL_IS_STRING(v)) << src << " gave " << text(v);
    // A result that is no string is still returned as text, after the failure is recorded.
    return text(v);
}
