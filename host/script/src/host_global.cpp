/*
 * host_global.cpp -- the globals `post` and `host`: output, and the host
 * tools a script uses to act as the application would.
 *
 *     post("temperature", 21.5);                  // writes "temperature 21.5"
 *     host.set("garden", "temperature", 25);      // observers hear it before this returns
 *
 * host.set(path, property, ...values)   change a property from outside
 * host.gc()                             a full collection
 * host.removeDevice()                   free the device
 * host.offMain(fn)                      call fn as if on the high-priority thread
 * host.freePatcher()                    the patcher announces its going
 * host.insert(path, child, index, def) insert a child object (definition as in a model file)
 * host.remove(path, child[, index])     remove a child (index -1 or none: a single child)
 *
 * Unlike an extension, these tools throw an Error on a bad call.
 */
#include "world_impl.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "zhost/model_json.h"
#include "script_text.h"

namespace zhost {

namespace {

using json = nlohmann::ordered_json;

/* post(...) -> undefined; writes the arguments as strings, joined by single spaces. */
JSBool js_post(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    std::string out, word;
    for (uintN i = 0; i < argc; ++i) {
        if (!script_value_bytes(cx, argv[i], word))
            return JS_FALSE;
        if (i > 0)
            out += ' ';
        out += word;
    }
    if (World::Impl *w = world_current())
        w->post_text(out);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

/* The World and its device, or null with an Error pending. */
World::Impl *world_for(JSContext *cx, const char *tool, bool need_device)
{
    World::Impl *w = world_current();
    if (!w) {
        JS_ReportError(cx, "host.%s: no host is running", tool);
        return nullptr;
    }
    if (need_device && !w->device) {
        JS_ReportError(cx, "host.%s: the device has been removed", tool);
        return nullptr;
    }
    return w;
}

/* Argument i as a string's bytes; false with an Error pending when it is not a string. */
bool string_arg(JSContext *cx, uintN argc, jsval *argv, uintN i, const char *tool, const char *what,
                std::string &out)
{
    if (i >= argc || !JSVAL_IS_STRING(argv[i])) {
        JS_ReportError(cx, "host.%s: %s must be a string", tool, what);
        return false;
    }
    if (!script_string_bytes(cx, JSVAL_TO_STRING(argv[i]), out))
        return false;
    out = json_text(out);
    return true;
}

/* Argument i as an integer index; absent or undefined gives `dflt` when allowed. */
bool index_arg(JSContext *cx, uintN argc, jsval *argv, uintN i, const char *tool, bool optional,
               int dflt, int &out)
{
    if (optional && (i >= argc || JSVAL_IS_VOID(argv[i]))) {
        out = dflt;
        return true;
    }
    if (i < argc && JSVAL_IS_INT(argv[i])) {
        out = JSVAL_TO_INT(argv[i]);
        return true;
    }
    if (i < argc && JSVAL_IS_DOUBLE(argv[i])) {
        double d = JSVAL_TO_DOUBLE(argv[i]);
        if (std::isfinite(d) && d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0) {
            out = static_cast<int>(d);
            return true;
        }
    }
    JS_ReportError(cx, "host.%s: the index must be an integer", tool);
    return false;
}

/* An object as JSON, through the engine's JSON.stringify. */
bool object_json(JSContext *cx, jsval v, const char *tool, json &out)
{
    jsval json_obj = JSVAL_VOID;
    if (!JS_GetProperty(cx, JS_GetGlobalObject(cx), "JSON", &json_obj) || JSVAL_IS_PRIMITIVE(json_obj)) {
        JS_ReportError(cx, "host.%s: JSON is not available", tool);
        return false;
    }
    jsval text = JSVAL_VOID;
    if (!JS_CallFunctionName(cx, JSVAL_TO_OBJECT(json_obj), "stringify", 1, &v, &text))
        return false;
    std::string bytes;
    if (!JSVAL_IS_STRING(text) || !script_string_bytes(cx, JSVAL_TO_STRING(text), bytes)) {
        JS_ReportError(cx, "host.%s: the value cannot be written as JSON", tool);
        return false;
    }
    std::string err;
    if (!read_model_json(json_text(bytes), std::string("host.") + tool, out, err)) {
        JS_ReportError(cx, "%s", err.c_str());
        return false;
    }
    return true;
}

/* One value of host.set as JSON: int32 numbers as integers, other numbers as
 * floats, strings, booleans, and objects as their JSON. */
bool value_json(JSContext *cx, jsval v, uintN position, json &out)
{
    if (JSVAL_IS_INT(v)) {
        out = JSVAL_TO_INT(v);
    } else if (JSVAL_IS_DOUBLE(v)) {
        double d = JSVAL_TO_DOUBLE(v);
        if (!std::isfinite(d)) {
            JS_ReportError(cx, "host.set: value %u is not a finite number", position);
            return false;
        }
        out = d;
    } else if (JSVAL_IS_BOOLEAN(v)) {
        out = JSVAL_TO_BOOLEAN(v) != 0;
    } else if (JSVAL_IS_STRING(v)) {
        std::string bytes;
        if (!script_string_bytes(cx, JSVAL_TO_STRING(v), bytes))
            return false;
        out = json_text(bytes);
    } else if (!JSVAL_IS_PRIMITIVE(v) && !JS_ObjectIsFunction(cx, JSVAL_TO_OBJECT(v))) {
        return object_json(cx, v, "set", out);
    } else {
        JS_ReportError(cx, "host.set: value %u must be a number, string, boolean or object",
                       position);
        return false;
    }
    return true;
}

/* host.set(path, property, ...values) -> true; observers are notified before it returns. */
JSBool host_set(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    World::Impl *w = world_for(cx, "set", true);
    std::string path, prop;
    if (!w || !string_arg(cx, argc, argv, 0, "set", "the path", path) ||
        !string_arg(cx, argc, argv, 1, "set", "the property name", prop))
        return JS_FALSE;
    if (argc < 3) {
        JS_ReportError(cx, "host.set: no value given for %s", prop.c_str());
        return JS_FALSE;
    }
    json values = json::array();
    for (uintN i = 2; i < argc; ++i) {
        json one;
        if (!value_json(cx, argv[i], i - 1, one))
            return JS_FALSE;
        values.push_back(std::move(one));
    }
    std::string err;
    if (!device_set(w->device, path, prop, values, err)) {
        JS_ReportError(cx, "host.set: %s", err.c_str());
        return JS_FALSE;
    }
    JS_SET_RVAL(cx, vp, JSVAL_TRUE);
    return JS_TRUE;
}

/* host.gc() -> undefined; a full collection. */
JSBool host_gc(JSContext *cx, uintN argc, jsval *vp)
{
    JS_GC(cx);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

/* host.removeDevice() -> undefined; attached instances hear "free". */
JSBool host_remove_device(JSContext *cx, uintN argc, jsval *vp)
{
    World::Impl *w = world_for(cx, "removeDevice", true);
    if (!w)
        return JS_FALSE;
    world_remove_device(*w);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

/* host.offMain(fn) -> fn's result; fn runs while systhread_ismainthread is false. */
JSBool host_off_main(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    if (argc < 1 || JSVAL_IS_PRIMITIVE(argv[0]) || !JS_ObjectIsFunction(cx, JSVAL_TO_OBJECT(argv[0]))) {
        JS_ReportError(cx, "host.offMain: expects a function");
        return JS_FALSE;
    }
    jsval rval = JSVAL_VOID;
    zep_offmain_begin();
    JSBool ok = JS_CallFunctionValue(cx, JS_GetGlobalObject(cx), argv[0], 0, nullptr, &rval);
    zep_offmain_end();
    if (!ok)
        return JS_FALSE;
    JS_SET_RVAL(cx, vp, rval);
    return JS_TRUE;
}

/* host.freePatcher() -> undefined; "notify"/"free" to the patcher's attached objects. */
JSBool host_free_patcher(JSContext *cx, uintN argc, jsval *vp)
{
    World::Impl *w = world_for(cx, "freePatcher", false);
    if (!w)
        return JS_FALSE;
    world_announce_patcher_free(*w);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

/* host.insert(path, child, index, def) -> true. */
JSBool host_insert(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    World::Impl *w = world_for(cx, "insert", true);
    std::string path, child;
    int index = 0;
    if (!w || !string_arg(cx, argc, argv, 0, "insert", "the path", path) ||
        !string_arg(cx, argc, argv, 1, "insert", "the child name", child) ||
        !index_arg(cx, argc, argv, 2, "insert", false, 0, index))
        return JS_FALSE;
    if (argc < 4 || JSVAL_IS_PRIMITIVE(argv[3])) {
        JS_ReportError(cx, "host.insert: the definition must be an object");
        return JS_FALSE;
    }
    json def;
    if (!object_json(cx, argv[3], "insert", def))
        return JS_FALSE;
    std::string err;
    if (!device_insert(w->device, path, child, index, def, err)) {
        JS_ReportError(cx, "host.insert: %s", err.c_str());
        return JS_FALSE;
    }
    JS_SET_RVAL(cx, vp, JSVAL_TRUE);
    return JS_TRUE;
}

/* host.remove(path, child[, index]) -> true. */
JSBool host_remove(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    World::Impl *w = world_for(cx, "remove", true);
    std::string path, child;
    int index = -1;
    if (!w || !string_arg(cx, argc, argv, 0, "remove", "the path", path) ||
        !string_arg(cx, argc, argv, 1, "remove", "the child name", child) ||
        !index_arg(cx, argc, argv, 2, "remove", true, -1, index))
        return JS_FALSE;
    std::string err;
    if (!device_remove(w->device, path, child, index, err)) {
        JS_ReportError(cx, "host.remove: %s", err.c_str());
        return JS_FALSE;
    }
    JS_SET_RVAL(cx, vp, JSVAL_TRUE);
    return JS_TRUE;
}

JSClass host_class = {
    "Host",                         /* name */
    0,                              /* flags: no private */
    JS_PropertyStub,                /* addProperty */
    JS_PropertyStub,                /* delProperty */
    JS_PropertyStub,                /* getProperty */
    JS_StrictPropertyStub,          /* setProperty */
    JS_EnumerateStub,               /* enumerate */
    JS_ResolveStub,                 /* resolve */
    JS_ConvertStub,                 /* convert */
    JS_FinalizeStub,                /* finalize */
    JSCLASS_NO_OPTIONAL_MEMBERS     /* checkAccess ... reserved: none */
};

JSFunctionSpec host_methods[] = {
    /* name            native              nargs flags */
    JS_FS("set", host_set, 3, 0),
    JS_FS("gc", host_gc, 0, 0),
    JS_FS("removeDevice", host_remove_device, 0, 0),
    JS_FS("offMain", host_off_main, 1, 0),
    JS_FS("freePatcher", host_free_patcher, 0, 0),
    JS_FS("insert", host_insert, 4, 0),
    JS_FS("remove", host_remove, 3, 0),
    JS_FS_END
};

}  // namespace

JSBool host_global_init(JSContext *cx, JSObject *global)
{
    if (!JS_DefineFunction(cx, global, "post", js_post, 0, 0))
        return JS_FALSE;
    JSObject *host = JS_DefineObject(cx, global, "host", &host_class, nullptr,
                                     JSPROP_READONLY | JSPROP_PERMANENT);
    return host && JS_DefineFunctions(cx, host, host_methods);
}

}  // namespace zhost
