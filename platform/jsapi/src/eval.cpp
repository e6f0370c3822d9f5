/*
 * eval.cpp -- running scripts and calling functions: JS_EvaluateScript with
 * a global or any object as scope and `this`, and the JS_CallFunction family.
 *
 *     jsval rval;
 *     JS_EvaluateScript(cx, obj, src, strlen(src), "conv.js", 1, &rval);
 *
 * Script bytes are a C string (text.cpp): one byte per character, 1.8.5's
 * default, or UTF-8 after JS_SetCStringsAreUTF8.  With a
 * non-global object the script runs with [obj] as its environment: names
 * resolve on obj first, `this` is obj, `var` declarations land on obj (as
 * in 1.8.5 without JSOPTION_VAROBJFIX), and the completion value comes
 * back.  A failure while no script runs (the outermost call) is
 * reported through the reporter and cleared unless the context has
 * JSOPTION_DONT_REPORT_UNCAUGHT; while one runs, its exception stays
 * pending for the caller.
 */
#include "layer.h"

namespace js185 {

namespace {

/* Runs src with obj (not a global) as scope object and `this`, as 1.8.5's
 * JS_EvaluateScript did: names resolve on obj first and the script's `var`
 * declarations become properties of obj. */
bool evaluate_with_scope(::JSContext *c, JS::HandleObject obj, const JS::CompileOptions &opts,
                         const std::u16string &src, JS::MutableHandleValue result)
{
    JS::SourceText<char16_t> text;
    if (!text.init(c, src.data(), src.size(), JS::SourceOwnership::Borrowed))
        return false;
    JS::RootedObjectVector chain(c);
    if (!chain.append(obj))
        return false;
    return JS::Evaluate(c, chain, opts, text, result);
}

/* Calls f with this = obj (or undefined) in obj's realm (or cx's home). */
JSBool call_value(JSContext *cx, JSObject *obj, JS::HandleValue f, uintN argc, jsval *argv,
                  jsval *rval)
{
    Engine *e = engine();
    ::JSContext *c = e->cx;
    JS::RootedValueVector args(c);
    if (argc && !argv)
        return JS_FALSE;
    if (!args.reserve(argc))
        return JS_FALSE;
    for (uintN i = 0; i < argc; i++)
        args.infallibleAppend(V(argv[i]));
    JS::RootedValue thisv(c, obj ? JS::ObjectValue(*obj) : JS::UndefinedValue());
    JS::RootedValue result(c);
    RunningAs running(e, cx);
    bool ok;
    {
        RunScope run(e);
        ok = JS::Call(c, thisv, f, args, &result);
    }
    if (!ok) {
        // Calling a value that is no function fails before any script runs:
        // 1.8.5 reported that error at once, whatever the options.
        if (f.isObject() && JS::IsCallable(&f.toObject()))
            settle_run_failure(cx);
        else
            settle_failure(cx);
        return JS_FALSE;
    }
    hand_out(result);
    if (rval)
        *rval = J(result);
    return JS_TRUE;
}

} // namespace

JSBool JS_EvaluateScript(JSContext *cx, JSObject *obj, const char *bytes, uintN length,
                         const char *filename, uintN lineno, jsval *rval)
{
    Engine *e = engine();
    if (!e || !cx || (!bytes && length) || !may_allocate(e))
        return JS_FALSE;
    std::u16string src;
    if (!inflate(cx, bytes ? bytes : "", length, src))
        return JS_FALSE;
    return evaluate_chars(cx, obj, src, filename, lineno, rval);
}

JSBool evaluate_chars(JSContext *cx, JSObject *obj, const std::u16string &src, const char *filename,
                      uintN lineno, jsval *rval)
{
    Engine *e = engine();
    if (!obj)
        obj = home_of(cx);
    ::JSContext *c = e->cx;
    RealmEntry ar(c, obj);
    JS::RootedObject scope(c, obj);
    JS::CompileOptions opts(c);
    opts.setFileAndLine(filename ? filename : "", lineno ? lineno : 1);
    JS::RootedValue result(c);
    RunningAs running(e, cx);
    bool ok;
    {
        RunScope run(e);
        if (JS_IsGlobalObject(obj)) {
            JS::SourceText<char16_t> text;
            ok = text.init(c, src.data(), src.size(), JS::SourceOwnership::Borrowed) &&
                 JS::Evaluate(c, opts, text, &result);
        } else {
            ok = evaluate_with_scope(c, scope, opts, src, &result);
        }
    }
    if (!ok) {
        settle_run_failure(cx);
        return JS_FALSE;
    }
    hand_out(result);
    if (rval)
        *rval = J(result);
    return JS_TRUE;
}

JSBool JS_CallFunction(JSContext *cx, JSObject *obj, JSFunction *fun, uintN argc, jsval *argv,
                       jsval *rval)
{
    Engine *e = engine();
    if (!e || !fun || !may_allocate(e))
        return JS_FALSE;
    ::JSObject *fo = ::JS_GetFunctionObject(fun);
    RealmEntry ar(e->cx, obj ? obj : fo);
    JS::RootedValue f(e->cx, JS::ObjectValue(*fo));
    return call_value(cx, obj, f, argc, argv, rval);
}

JSBool JS_CallFunctionName(JSContext *cx, JSObject *obj, const char *name, uintN argc, jsval *argv,
                           jsval *rval)
{
    Engine *e = engine();
    if (!e || !obj || !name || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj);
    JS::RootedId id(e->cx);
    JS::RootedValue f(e->cx);
    if (!name_to_id(e->cx, name, &id) || !JS_GetPropertyById(e->cx, o, id, &f)) {
        settle_run_failure(cx);
        return JS_FALSE;
    }
    return call_value(cx, obj, f, argc, argv, rval);
}

JSBool JS_CallFunctionValue(JSContext *cx, JSObject *obj, jsval fval, uintN argc, jsval *argv,
                            jsval *rval)
{
    Engine *e = engine();
    if (!e || !may_allocate(e))
        return JS_FALSE;
    JS::Value fv = V(fval);
    ::JSObject *anchor = obj ? obj : fv.isObject() ? &fv.toObject() : home_of(cx);
    RealmEntry ar(e->cx, anchor);
    JS::RootedValue f(e->cx, fv);
    return call_value(cx, obj, f, argc, argv, rval);
}

} // namespace js185
