/*
 * dict.cpp -- the script class Dict: a script's handle on a registered host
 * dictionary, whose private is the dictionary (one reference held).
 *
 *     var d = new Dict("settings");       // opens "settings", or makes it empty
 *     d.parse('{"a": 1}');  post(d.stringify(), d.name);
 *
 * new Dict(name) opens the dictionary registered under name, or makes and
 * registers an empty one under it (under a fresh name when none is given).
 * The finalizer drops the reference.  Bad calls throw an Error.  While the
 * host's interrupt is on (a run's time is up), parse and stringify of a
 * large dictionary give up and stop the script, as the engine's interrupt does.
 */
#include "world_impl.h"

#include "script_text.h"

namespace zhost {

namespace {

void dict_finalize(JSContext *cx, JSObject *obj);

JSClass dict_class = {
    "Dict",                     /* name */
    JSCLASS_HAS_PRIVATE,        /* flags: the private is the t_dictionary */
    JS_PropertyStub,            /* addProperty */
    JS_PropertyStub,            /* delProperty */
    JS_PropertyStub,            /* getProperty */
    JS_StrictPropertyStub,      /* setProperty */
    JS_EnumerateStub,           /* enumerate */
    JS_ResolveStub,             /* resolve */
    JS_ConvertStub,             /* convert */
    dict_finalize,              /* finalize: drops the reference */
    JSCLASS_NO_OPTIONAL_MEMBERS /* checkAccess ... reserved: none */
};

void dict_finalize(JSContext *cx, JSObject *obj)
{
    auto *d = static_cast<t_dictionary *>(JS_GetPrivate(cx, obj));
    if (!d)
        return; // the prototype, or a constructor that failed
    JS_SetPrivate(cx, obj, nullptr);
    dictobj_release(d);
}

/* The dictionary behind `this`, or null with an Error pending. */
t_dictionary *dict_this(JSContext *cx, jsval *vp, const char *method)
{
    jsval self = JS_THIS(cx, vp);
    JSObject *obj = JSVAL_IS_PRIMITIVE(self) ? nullptr : JSVAL_TO_OBJECT(self);
    auto *d =
        obj ? static_cast<t_dictionary *>(JS_GetInstancePrivate(cx, obj, &dict_class, nullptr))
            : nullptr;
    if (!d)
        JS_ReportError(cx, "Dict.%s: this is not a Dict", method);
    return d;
}

/* new Dict([name]) -> a Dict on the dictionary registered under name. */
JSBool dict_construct(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *obj = JS_NewObjectForConstructor(cx, vp);
    if (!obj)
        return JS_FALSE;
    jsval *argv = JS_ARGV(cx, vp);
    t_symbol *name = nullptr; // null: the host picks a fresh one
    if (argc > 0 && !JSVAL_IS_VOID(argv[0]) && !JSVAL_IS_NULL(argv[0])) {
        std::string text;
        if (!script_value_bytes(cx, argv[0], text))
            return JS_FALSE;
        if (text.find('\0') != std::string::npos) {
            JS_ReportError(cx, "Dict: a dictionary name cannot hold a NUL character");
            return JS_FALSE;
        }
        if (!text.empty())
            name = gensym(text.c_str());
    }
    t_dictionary *d = name ? dictobj_findregistered_retain(name) : nullptr;
    if (!d) {
        t_dictionary *fresh = dictionary_new();
        d = fresh ? dictobj_register(fresh, &name) : nullptr;
        if (!d) {
            if (fresh)
                object_free(fresh);
            JS_ReportError(cx, "Dict: the dictionary could not be made");
            return JS_FALSE;
        }
    }
    JS_SetPrivate(cx, obj, d); // from here on the finalizer releases it
    t_symbol *registered = dictobj_namefromptr(d);
    JSString *str = JS_NewStringCopyZ(cx, registered ? registered->s_name : "");
    if (!str || !JS_DefineProperty(cx, obj, "name", STRING_TO_JSVAL(str), nullptr, nullptr,
                                   JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT))
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, OBJECT_TO_JSVAL(obj));
    return JS_TRUE;
}

/* d.parse(text) -> d; its contents become the JSON object text. */
JSBool dict_parse(JSContext *cx, uintN argc, jsval *vp)
{
    t_dictionary *d = dict_this(cx, vp, "parse");
    if (!d)
        return JS_FALSE;
    if (argc < 1 || !JSVAL_IS_STRING(JS_ARGV(cx, vp)[0])) {
        JS_ReportError(cx, "Dict.parse: expects the JSON text of an object");
        return JS_FALSE;
    }
    std::string text;
    if (!script_string_bytes(cx, JSVAL_TO_STRING(JS_ARGV(cx, vp)[0]), text))
        return JS_FALSE;
    if (text.find('\0') != std::string::npos) {
        JS_ReportError(cx, "Dict.parse: not the JSON text of an object (a NUL character)");
        return JS_FALSE;
    }
    t_zep_err err = dictionary_setjson(d, json_text(text).c_str());
    if (err == ZEP_ERR_NONE) {
        JS_SET_RVAL(cx, vp, JS_THIS(cx, vp));
        return JS_TRUE;
    }
    if (zep_interrupted())
        return JS_FALSE; // the run is being stopped: nothing a script can catch
    JS_ReportError(cx, "Dict.parse: not the JSON text of an object (%s)", zep_dictionary_error());
    return JS_FALSE;
}

/* d.stringify() -> the JSON text of its contents. */
JSBool dict_stringify(JSContext *cx, uintN argc, jsval *vp)
{
    t_dictionary *d = dict_this(cx, vp, "stringify");
    if (!d)
        return JS_FALSE;
    char *json = dictionary_getjson(d);
    if (!json && zep_interrupted())
        return JS_FALSE; // the run is being stopped: nothing a script can catch
    if (!json) {
        JS_ReportError(cx, "Dict.stringify: the dictionary could not be written");
        return JS_FALSE;
    }
    // The dictionary's JSON is UTF-8; the script gets it in the engine's encoding.
    std::string text = cstring_text(json);
    sysmem_freeptr(json);
    JSString *str = JS_NewStringCopyN(cx, text.data(), text.size());
    if (!str)
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, STRING_TO_JSVAL(str));
    return JS_TRUE;
}

JSFunctionSpec dict_methods[] = {
    /* name         native          nargs flags */
    JS_FS("parse", dict_parse, 1, 0), JS_FS("stringify", dict_stringify, 0, 0), JS_FS_END};

} // namespace

JSBool dict_class_init(JSContext *cx, JSObject *global)
{
    return JS_InitClass(cx, global, nullptr, &dict_class, dict_construct, 1, nullptr, dict_methods,
                        nullptr, nullptr) != nullptr;
}

} // namespace zhost
