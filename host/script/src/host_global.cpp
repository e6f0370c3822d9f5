/*
 * host_global.cpp -- the globals `post` and `host`: output, and the host
 * tools a script uses to act as the application would.
 *
 *     post("temperature", 21.5);                  // writes "temperature 21.5"
 *     host.set("garden", "temperature", 25);      // observers hear it before this returns
 *
 * The tools of `host` are the table kHostTools at the end, with a line of
 * documentation each, which zephost's help lists (host_tools()).
 *
 * Unlike an extension, these tools throw an Error on a bad call.  Each
 * action is a cause in the device's trace: a record before what it leads to
 * (the notifications it sends, the requests made meanwhile), an end record
 * after (docs/trace.md).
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

/*
 * Brackets a host action in the trace, when there is one:
 * {"cause":"host.NAME","args":[...],"at":"FILE:LINE"} when made, and
 * {"end":"host.NAME"} when it goes, with "error" when fail() gave a reason.
 * Made once the arguments are read, so a call refused for them has none.
 * make_args() gives the arguments as JSON, called only when tracing: an
 * outside change is frequent, and costs nothing more untraced.
 */
class TraceCause {
public:
    template <class MakeArgs>
    TraceCause(World::Impl *w, const char *tool, MakeArgs make_args)
        : trace_(w != nullptr && w->options.trace ? &w->options.trace : nullptr), tool_(tool)
    {
        if (trace_ == nullptr)
            return;
        json j;
        j["cause"] = std::string("host.") + tool_;
        j["args"] = make_args();
        std::string at = script_location();
        if (!at.empty())
            j["at"] = at;
        (*trace_)(j.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    ~TraceCause()
    {
        if (trace_ == nullptr)
            return;
        json j;
        j["end"] = std::string("host.") + tool_;
        if (!error_.empty())
            j["error"] = error_;
        (*trace_)(j.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    TraceCause(const TraceCause &) = delete;
    TraceCause &operator=(const TraceCause &) = delete;
    void fail(const std::string &why)
    {
        if (trace_ != nullptr)
            error_ = why;
    }

private:
    const TraceSink *trace_; /* the World's, which outlives every call of a script */
    const char *tool_;
    std::string error_;
};

/* No arguments to show. */
json no_args() { return json::array(); }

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
    if (!JS_GetProperty(cx, JS_GetGlobalObject(cx), "JSON", &json_obj) ||
        JSVAL_IS_PRIMITIVE(json_obj)) {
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
        JS_ReportError(cx, "%s", cstring_text(err).c_str());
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
    TraceCause cause(w, "set", [&] {
        json args = json::array({path, prop});
        args.insert(args.end(), values.begin(), values.end());
        return args;
    });
    std::string err;
    if (!device_set(w->device, path, prop, values, err)) {
        cause.fail(err);
        JS_ReportError(cx, "host.set: %s", cstring_text(err).c_str());
        return JS_FALSE;
    }
    JS_SET_RVAL(cx, vp, JSVAL_TRUE);
    return JS_TRUE;
}

/* host.gc() -> undefined; a full collection. */
JSBool host_gc(JSContext *cx, uintN argc, jsval *vp)
{
    TraceCause cause(world_current(), "gc", no_args);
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
    TraceCause cause(w, "removeDevice", no_args);
    world_remove_device(*w);
    JS_SET_RVAL(cx, vp, JSVAL_VOID);
    return JS_TRUE;
}

/* host.offMain(fn) -> fn's result; fn runs while systhread_ismainthread is false. */
JSBool host_off_main(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    if (argc < 1 || JSVAL_IS_PRIMITIVE(argv[0]) ||
        !JS_ObjectIsFunction(cx, JSVAL_TO_OBJECT(argv[0]))) {
        JS_ReportError(cx, "host.offMain: expects a function");
        return JS_FALSE;
    }
    jsval rval = JSVAL_VOID;
    TraceCause cause(world_current(), "offMain", no_args);
    zep_offmain_begin();
    JSBool ok = JS_CallFunctionValue(cx, JS_GetGlobalObject(cx), argv[0], 0, nullptr, &rval);
    zep_offmain_end();
    if (!ok) {
        cause.fail("the function threw");
        return JS_FALSE;
    }
    JS_SET_RVAL(cx, vp, rval);
    return JS_TRUE;
}

/* host.freePatcher() -> undefined; "notify"/"free" to the patcher's attached objects. */
JSBool host_free_patcher(JSContext *cx, uintN argc, jsval *vp)
{
    World::Impl *w = world_for(cx, "freePatcher", false);
    if (!w)
        return JS_FALSE;
    TraceCause cause(w, "freePatcher", no_args);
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
    TraceCause cause(w, "insert", [&] { return json::array({path, child, index, def}); });
    std::string err;
    if (!device_insert(w->device, path, child, index, def, err)) {
        cause.fail(err);
        JS_ReportError(cx, "host.insert: %s", cstring_text(err).c_str());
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
    TraceCause cause(w, "remove", [&] { return json::array({path, child, index}); });
    std::string err;
    if (!device_remove(w->device, path, child, index, err)) {
        cause.fail(err);
        JS_ReportError(cx, "host.remove: %s", cstring_text(err).c_str());
        return JS_FALSE;
    }
    JS_SET_RVAL(cx, vp, JSVAL_TRUE);
    return JS_TRUE;
}

JSClass host_class = {
    "Host",                     /* name */
    0,                          /* flags: no private */
    JS_PropertyStub,            /* addProperty */
    JS_PropertyStub,            /* delProperty */
    JS_PropertyStub,            /* getProperty */
    JS_StrictPropertyStub,      /* setProperty */
    JS_EnumerateStub,           /* enumerate */
    JS_ResolveStub,             /* resolve */
    JS_ConvertStub,             /* convert */
    JS_FinalizeStub,            /* finalize */
    JSCLASS_NO_OPTIONAL_MEMBERS /* checkAccess ... reserved: none */
};

/* The tools of `host`: each row defines one, and its words are what zephost's
 * help says of it. */
const HostTool kHostTools[] = {
    /* name            native              nargs parameters                 what it does */
    {"set", host_set, 3, "path, property, ...values",
     "change a property from outside; its observers are notified before it returns"},
    {"gc", host_gc, 0, "", "run a full garbage collection"},
    {"removeDevice", host_remove_device, 0, "",
     "free the device (attached objects hear \"notify\" with \"free\")"},
    {"offMain", host_off_main, 1, "fn", "call fn as if on the high-priority thread"},
    {"freePatcher", host_free_patcher, 0, "",
     "announce that the patcher goes (\"notify\" with \"free\"); it stays until exit"},
    {"insert", host_insert, 4, "path, child, index, def",
     "insert a child object (def as in a model file); moved paths get \"path_curr_id\""},
    {"remove", host_remove, 3, "path, child[, index]",
     "remove a child (index -1 or none: a single child)"},
};

} // namespace

JSBool host_global_init(JSContext *cx, JSObject *global)
{
    if (!JS_DefineFunction(cx, global, "post", js_post, 0, 0))
        return JS_FALSE;
    JSObject *host = JS_DefineObject(cx, global, "host", &host_class, nullptr,
                                     JSPROP_READONLY | JSPROP_PERMANENT);
    if (!host)
        return JS_FALSE;
    for (const HostTool &tool : kHostTools) {
        if (!JS_DefineFunction(cx, host, tool.name, tool.native, tool.nargs, 0))
            return JS_FALSE;
    }
    return JS_TRUE;
}

std::vector<HostTool> host_tools() { return {std::begin(kHostTools), std::end(kHostTools)}; }

} // namespace zhost
