/*
 * js185_smoke.cpp -- a smoke run of the engine layer: starts the engine
 * through the 1.8.5 API, installs a class with a private and property hooks
 * and a native, evaluates a small script and prints what it saw.
 *
 *     build/bin/js185_smoke
 *     # prints the lines below and exits 0 when the layer works
 */
#include <jsapi.h>
#include <jsapi_extras.h>

#include <cstdio>
#include <cstring>

namespace {

// Tally of property hook calls, reached through the private slot of a Counter instance.
struct Counter {
    int gets;
    int sets;
};

// Every instance's private points here. Static storage outlives the engine, so no finalizer has to
// free it, and main can print the totals after the script ends.
Counter g_counter;

// Leaves *vp alone, so the script gets the stored value and the hook only counts.
JSBool counter_get(JSContext *cx, JSObject *obj, jsid id, jsval *vp)
{
    Counter *c = static_cast<Counter *>(JS_GetPrivate(cx, obj));
    // The private is null on an object that never had one set, such as the class prototype.
    if (c)
        c->gets++;
    return JS_TRUE;
}

JSBool counter_set(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp)
{
    Counter *c = static_cast<Counter *>(JS_GetPrivate(cx, obj));
    if (c)
        c->sets++;
    return JS_TRUE;
}

void counter_finalize(JSContext *cx, JSObject *obj) { JS_SetPrivate(cx, obj, NULL); }

// The two counting hooks are not stubs, so class_info marks the class as hooked and new_instance
// makes its instances proxies over a plain target.
JSClass counter_class = {"Counter",           /* name */
                         JSCLASS_HAS_PRIVATE, /* flags */
                         JS_PropertyStub,     /* addProperty */
                         JS_PropertyStub,     /* delProperty */
                         counter_get,         /* getProperty */
                         counter_set,         /* setProperty */
                         JS_EnumerateStub,    /* enumerate */
                         JS_ResolveStub,      /* resolve */
                         JS_ConvertStub,      /* convert */
                         counter_finalize,    /* finalize */
                         JSCLASS_NO_OPTIONAL_MEMBERS};

JSBool counter_construct(JSContext *cx, uintN argc, jsval *vp)
{
    // Finds the class and prototype through the callee in vp[0], so it must run before JS_SET_RVAL
    // overwrites that slot with the result.
    JSObject *obj = JS_NewObjectForConstructor(cx, vp);
    if (!obj)
        return JS_FALSE;
    JS_SetPrivate(cx, obj, &g_counter);
    JS_SET_RVAL(cx, vp, OBJECT_TO_JSVAL(obj));
    return JS_TRUE;
}

/* print(value) -> undefined: one line on stdout. */
JSBool smoke_print(JSContext *cx, uintN argc, jsval *vp)
{
    JSString *s = JS_ValueToString(cx, JS_ARGV(cx, vp)[0]);
    // The encoded bytes belong to this function until JS_free.
    char *bytes = s ? JS_EncodeString(cx, s) : NULL;
    std::printf("script: %s\n", bytes ? bytes : "(null)");
    JS_free(cx, bytes);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

void report(JSContext *cx, const char *message, JSErrorReport *r)
{
    std::printf("error: %s:%u: %s\n", r && r->filename ? r->filename : "?", r ? r->lineno : 0,
                message);
}

// The setter entry needs JS_StrictPropertyStub because setter hooks take an extra strict argument.
JSClass global_class = {"global",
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

// Assigns c.x twice and reads it twice, ending at 1 + 1 = 2; the map line prints "1 4 9". The last
// expression becomes the script's result, which main expects to be true.
const char kScript[] = "var c = new Counter();\n"
                       "c.x = 1; c.x = c.x + 1;\n"
                       "print('Counter.length ' + Counter.length + ', c.x ' + c.x);\n"
                       "print([1, 2, 3].map(function (n) { return n * n; }).join(' '));\n"
                       "c instanceof Counter;\n";

} // namespace

int main()
{
    JSRuntime *rt = JS_NewRuntime(8L * 1024 * 1024);
    // A failed runtime also leaves cx null, so one test covers both failures.
    JSContext *cx = rt ? JS_NewContext(rt, 8192) : NULL;
    if (!cx) {
        std::fprintf(stderr, "js185_smoke: cannot start the engine\n");
        return 1;
    }
    JS_SetErrorReporter(cx, report);
    JS_BeginRequest(cx);
    JSObject *global = JS_NewCompartmentAndGlobalObject(cx, &global_class, NULL);
    JS_InitStandardClasses(cx, global);
    JS_DefineFunction(cx, global, "print", smoke_print, 1, 0);
    // The 0 is the declared argument count, which the script reads back as Counter.length.
    JS_InitClass(cx, global, NULL, &counter_class, counter_construct, 0, NULL, NULL, NULL, NULL);
    jsval rval = JSVAL_VOID;
    JSBool ok =
        JS_EvaluateScript(cx, global, kScript, (uintN)std::strlen(kScript), "smoke.js", 1, &rval);
    std::printf("engine: %s\n", JS_GetImplementationVersion());
    std::printf("result: %s, instanceof %s\n", ok ? "ok" : "failed",
                JSVAL_IS_BOOLEAN(rval) && JSVAL_TO_BOOLEAN(rval) ? "true" : "false");
    std::printf("hooks: %d gets, %d sets\n", g_counter.gets, g_counter.sets);
    const char bad[] = "var y = 1;\nundefinedName();\n";
    JS_EvaluateScript(cx, global, bad, (uintN)std::strlen(bad), "bad.js", 1, &rval);
    JS_EndRequest(cx);
    JS_GC(cx);
    // The context goes before its runtime, and JS_ShutDown comes last, once no runtime is left.
    JS_DestroyContext(cx);
    JS_DestroyRuntime(rt);
    JS_ShutDown();
    return ok ? 0 : 1;
}
