/*
 * script.cpp -- the script object: a "js" host object in "nobox" with its
 * own context and global.  The global's private is the "js" object; its
 * registry holds "#P" (the patcher) and "#B" (its box); the context's
 * private is the "js" object too, whose attribute "zepobj" is the context
 * object.  Starting the context sends "jsextension" to every extension.
 *
 *     ScriptObject &js = world->add_script({"demo.js", "arg"});
 *     int status = js.eval("post(jsarguments[1])", "demo.js");   // prints arg
 *
 * Uncaught errors are reported as "FILE:LINE: MESSAGE", then a line per frame
 * of the exception's stack, and counted.  Unless the World is modern, a script
 * is checked for the application's syntax before it runs and its global holds
 * the application's built-ins only (language_check.cpp, language_globals.cpp).
 */
#include "world_impl.h"

#include <cstdio>
#include <cstring>

#include "jsapi_extras.h"
#include "script_text.h"

namespace zhost {

namespace {

t_class *js_class = nullptr;

/* The global object's class: its private is the "js" host object. */
JSClass global_class = {
    "global",                                   /* name */
    JSCLASS_HAS_PRIVATE | JSCLASS_GLOBAL_FLAGS, /* flags */
    JS_PropertyStub,                            /* addProperty */
    JS_PropertyStub,                            /* delProperty */
    JS_PropertyStub,                            /* getProperty */
    JS_StrictPropertyStub,                      /* setProperty */
    JS_EnumerateStub,                           /* enumerate */
    JS_ResolveStub,                             /* resolve */
    JS_ConvertStub,                             /* convert */
    JS_FinalizeStub,                            /* finalize: the private is not owned */
    JSCLASS_NO_OPTIONAL_MEMBERS                 /* checkAccess ... reserved: none */
};

} // namespace

/* The frames of an engine stack ("NAME@FILE:LINE:COLUMN" lines), each as a line
 * "    at NAME (FILE:LINE:COLUMN)", or "    at FILE:LINE:COLUMN" for top-level
 * code, every one after a line end. */
std::string stack_lines(const std::string &stack)
{
    std::string lines;
    size_t start = 0;
    while (start < stack.size()) {
        size_t end = stack.find('\n', start);
        if (end == std::string::npos)
            end = stack.size();
        std::string frame = stack.substr(start, end - start);
        start = end + 1;
        size_t at = frame.find('@');
        if (at == std::string::npos)
            continue;
        std::string name = frame.substr(0, at), where = frame.substr(at + 1);
        lines += "\n    at " + (name.empty() ? where : name + " (" + where + ")");
    }
    return lines;
}

namespace {

/* The error reporter of every script context: one report (a line, then the
 * lines of the exception's stack), counted unless a warning. */
void report_error(JSContext *cx, const char *message, JSErrorReport *report)
{
    World::Impl *w = world_current();
    const char *file = report && report->filename ? report->filename : "(unknown)";
    unsigned line = report ? report->lineno : 0;
    bool warning = report && (report->flags & JSREPORT_WARNING);
    std::string text = std::string(file) + ":" + std::to_string(line) + ": " +
                       (warning ? "warning: " : "") + (message ? message : "error");
    // The engine's own words for code made from a string that the syntax check refused.
    if (w && !warning && message && std::strstr(message, "blocked by CSP") &&
        !w->string_code_refusal.empty()) {
        text = std::string(file) + ":" + std::to_string(line) +
               ": EvalError: code made from a string is refused: " + w->string_code_refusal;
        w->string_code_refusal.clear();
    }
    const char *stack = warning ? nullptr : JS185_GetErrorStack(cx);
    if (stack)
        text += stack_lines(stack);
    if (!w) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    if (!warning)
        ++w->uncaught;
    w->error_line(text);
}

/* A box argument as the host reads it: a word that the atom reader takes
 * whole as one integer or float atom is that number; anything else is text. */
bool argument_number(const std::string &word, double &number)
{
    if (word.empty() || word.size() > INT32_MAX)
        return false;
    std::vector<char> scratch(ZEP_READATOM_SCRATCH);
    const char *text = word.c_str();
    int32_t pos = 0, end = static_cast<int32_t>(word.size());
    t_atom a{};
    if (!readatom_flags(scratch.data(), &text, &pos, end, &a, 11) || pos < end)
        return false;
    if (atom_gettype(&a) == ZEP_ATOM_LONG)
        number = static_cast<double>(atom_getlong(&a));
    else if (atom_gettype(&a) == ZEP_ATOM_FLOAT)
        number = atom_getfloat(&a);
    else
        return false;
    return true;
}

/* Defines jsarguments: the script name, then its arguments, numbers as
 * numbers and other words as strings, as a box passes them. */
bool define_jsarguments(JSContext *cx, JSObject *global, const std::vector<std::string> &args)
{
    std::vector<jsval> values;
    values.reserve(args.size());
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        double number = 0;
        jsval v = JSVAL_VOID;
        if (i > 0 && argument_number(a, number)) {
            if (!JS_NewNumberValue(cx, number, &v))
                return false;
        } else {
            // A file name or word that is no UTF-8 still names the script.
            const std::string text = JS_CStringsAreUTF8() ? utf8_lossy(a) : a;
            JSString *str = JS_NewStringCopyN(cx, text.data(), text.size());
            if (!str)
                return false;
            v = STRING_TO_JSVAL(str);
        }
        values.push_back(v);
    }
    JSObject *array = JS_NewArrayObject(cx, static_cast<jsint>(values.size()),
                                        values.empty() ? nullptr : values.data());
    if (!array)
        return false;
    return JS_DefineProperty(cx, global, "jsarguments", OBJECT_TO_JSVAL(array), nullptr, nullptr,
                             JSPROP_ENUMERATE) != 0;
}

/* The global and everything on it; inside a request bracket, so that what
 * the engine hands out stays alive until the bracket closes. */
bool make_global(ScriptObject::Impl &s)
{
    JSContext *cx = s.cx;
    s.global = JS_NewCompartmentAndGlobalObject(cx, &global_class, nullptr);
    if (!s.global || !JS_InitStandardClasses(cx, s.global))
        return false;
    if (world_checks_language(*s.world) && !language_restrict_global(cx, s.global))
        return false;
    JS_SetPrivate(cx, s.global, s.object);
    if (!define_jsarguments(cx, s.global, s.jsarguments))
        return false;
    JSObject *patcher = patcher_class_init(cx, s.global, s.world->patcher);
    if (!patcher)
        return false;
    if (!JS_DefineProperty(cx, s.global, "patcher", OBJECT_TO_JSVAL(patcher), nullptr, nullptr,
                           JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT))
        return false;
    return dict_class_init(cx, s.global) && host_global_init(cx, s.global);
}

/* The script name for messages. */
const char *script_name(const ScriptObject::Impl &s)
{
    return s.jsarguments.empty() ? "script" : s.jsarguments[0].c_str();
}

} // namespace

void script_class_setup()
{
    // No creation or release routine: script_start makes them, the World frees them.
    js_class = class_new("js", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(gensym("nobox"), js_class);
}

bool script_start(ScriptObject::Impl &s)
{
    World::Impl &w = *s.world;
    s.object = static_cast<t_object *>(newobject(js_class));
    if (!s.object) {
        error("js: %s: the script object could not be made", script_name(s));
        return false;
    }
    s.box = jbox_new(w.patcher, s.boxpath.c_str());
    if (s.box)
        jbox_set_object(s.box, s.object);
    object_obex_store(s.object, gensym("#P"), w.patcher);
    object_obex_store(s.object, gensym("#B"), s.box);
    s.context_object = context_object_new(&s);
    object_attr_setobj(s.object, gensym("zepobj"), s.context_object);

    s.cx = JS_NewContext(JS_GetRuntime(w.host_cx), 8192);
    if (!s.cx) {
        error("js: %s: the script context could not be made", script_name(s));
        return false;
    }
    JS_SetErrorReporter(s.cx, report_error);
    JS_SetContextPrivate(s.cx, s.object);
    JS_BeginRequest(s.cx);
    bool ok = make_global(s);
    JS_EndRequest(s.cx);
    if (!ok) {
        error("js: %s: the script's global object could not be made", script_name(s));
        s.global = nullptr;
        return false;
    }

    // Start the context: every extension may add its classes to the global.
    w.running = &s;
    JS_BeginRequest(s.cx);
    zep_extensions_send(gensym("jsextension"), s.cx, s.global, nullptr, nullptr,
                        reinterpret_cast<void *>(&world_context_getter));
    JS_EndRequest(s.cx);
    return true;
}

void script_close_context(ScriptObject::Impl &s)
{
    World::Impl *w = s.world;
    if (w && w->running == &s)
        w->running = nullptr;
    if (s.cx) {
        if (s.global)
            language_release_builtins(s.cx, s.global);
        JS_DestroyContext(s.cx);
        s.cx = nullptr;
    }
    s.global = nullptr;
}

void script_free_objects(ScriptObject::Impl &s)
{
    if (s.context_object) {
        object_free(s.context_object);
        s.context_object = nullptr;
    }
    if (s.box) {
        jbox_set_object(s.box, nullptr);
        object_free(s.box);
        s.box = nullptr;
    }
    if (s.object) {
        object_free(s.object);
        s.object = nullptr;
    }
}

/* ---- ScriptObject ------------------------------------------------------------ */

ScriptObject::ScriptObject(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ScriptObject::~ScriptObject()
{
    if (impl_) {
        script_close_context(*impl_);
        script_free_objects(*impl_);
    }
}

JSContext *ScriptObject::context() const { return impl_->cx; }
JSObject *ScriptObject::global() const { return impl_->global; }
t_object *ScriptObject::object() const { return impl_->object; }
t_object *ScriptObject::box() const { return impl_->box; }

void ScriptObject::enter()
{
    if (impl_->world)
        impl_->world->running = impl_.get();
}

int ScriptObject::eval(const std::string &source, const std::string &filename, int line,
                       std::string *result)
{
    int status = run(source, filename, line, result, false);
    return run_jobs() == 0 ? status : 1;
}

int ScriptObject::run_jobs()
{
    Impl &s = *impl_;
    if (!s.cx)
        return 0;
    World::Impl &w = *s.world;
    int reported = w.uncaught;
    enter();
    JS_BeginRequest(s.cx);
    JS185_RunPendingJobs(s.cx);
    JS_EndRequest(s.cx);
    return w.uncaught == reported ? 0 : 1;
}

int ScriptObject::eval_readable(const std::string &source, const std::string &filename, int line,
                                std::string &shown)
{
    return run(source, filename, line, &shown, true);
}

std::vector<std::string> ScriptObject::completions(const std::string &before, size_t &start)
{
    std::vector<std::string> names;
    start = before.size();
    Impl &s = *impl_;
    if (s.cx && s.global) {
        enter();
        script_complete(*s.world, s.global, before, start, names);
    }
    return names;
}

int ScriptObject::eval_own(const std::string &source, const std::string &filename,
                           std::string *result)
{
    int status = run(source, filename, 1, result, false, false);
    return run_jobs() == 0 ? status : 1;
}

namespace {

/* What run and check do first: the script object must have a context, a
 * UTF-8 byte-order mark is dropped, and unless the World is modern or the
 * text is the host's own (checked false) the syntax check judges the text
 * (which it may rewrite into text).  -1: go
 * on and compile text; else the status, with the line reported. */
int judge_source(ScriptObject::Impl &s, const std::string &source, const std::string &filename,
                 int line, std::string &text, bool checked = true)
{
    World::Impl &w = *s.world;
    if (!s.cx || !s.global) {
        w.error_line(filename + ": the script object has no context");
        ++w.uncaught;
        return 1;
    }
    static const char kBom[] = "\xEF\xBB\xBF";
    text = source.compare(0, 3, kBom) == 0 ? source.substr(3) : source;
    // A UTF-8 C string must be UTF-8: the engine would refuse it with no place.
    if (JS_CStringsAreUTF8()) {
        std::string place = bad_utf8_place(text, line);
        if (!place.empty()) {
            w.error_line(filename + ":" + place + ": " + bad_utf8_reason(text));
            ++w.uncaught;
            return 1;
        }
    }
    if (checked && world_checks_language(w)) {
        std::string refusal;
        Language verdict =
            language_judge(w, std::string(text), filename, line, refusal, nullptr, &text);
        if (verdict == Language::elsewhere) {
            // Not wrong, only not runnable here: a status of its own, not an error.
            w.error_line(refusal);
            return kStatusElsewhere;
        }
        if (verdict != Language::ok) {
            w.error_line(refusal);
            ++w.uncaught;
            return 1;
        }
    }
    return -1;
}

/* After the engine's call on cx: its exception reported, and 0 when ok, else 1. */
int settle(World::Impl &w, JSContext *cx, JSBool ok, int reported, const std::string &filename)
{
    if (!ok && JS_IsExceptionPending(cx)) {
        JS_ReportPendingException(cx);
        JS_ClearPendingException(cx);
    }
    JS_EndRequest(cx);
    if (ok)
        return 0;
    if (w.uncaught == reported) {
        // Stopped without an exception to report: a native failed silently.
        w.error_line(filename +
                     ": the script was stopped by a call that failed without an exception");
        ++w.uncaught;
    }
    return 1;
}

} // namespace

int ScriptObject::run(const std::string &source, const std::string &filename, int line,
                      std::string *result, bool readable, bool checked)
{
    Impl &s = *impl_;
    World::Impl &w = *s.world;
    if (result)
        result->clear();
    std::string text;
    if (int status = judge_source(s, source, filename, line, text, checked); status >= 0)
        return status;
    enter();
    JSContext *cx = s.cx;
    int reported = w.uncaught;
    JS_BeginRequest(cx);
    jsval rval = JSVAL_VOID;
    JSBool ok = JS_EvaluateScript(cx, s.global, text.data(), static_cast<uintN>(text.size()),
                                  filename.c_str(), static_cast<uintN>(line), &rval);
    if (ok && result &&
        !(readable ? script_show(w, rval, *result) : script_value_bytes(cx, rval, *result)))
        ok = JS_FALSE;
    return settle(w, cx, ok, reported, filename);
}

int ScriptObject::check(const std::string &source, const std::string &filename)
{
    Impl &s = *impl_;
    World::Impl &w = *s.world;
    std::string text;
    if (int status = judge_source(s, source, filename, 1, text); status >= 0)
        return status;
    enter();
    JSContext *cx = s.cx;
    int reported = w.uncaught;
    JS_BeginRequest(cx);
    JSObject *script =
        JS_CompileScript(cx, s.global, text.data(), text.size(), filename.c_str(), 1);
    return settle(w, cx, script != nullptr, reported, filename);
}

int ScriptObject::run_file(const std::string &path)
{
    std::string text;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    bool ok = f != nullptr;
    char buf[8192];
    while (ok) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        text.append(buf, n);
        if (n < sizeof buf) {
            ok = !std::ferror(f); // a directory, for one, fails here
            break;
        }
    }
    if (f)
        std::fclose(f);
    if (!ok) {
        impl_->world->error_line(path + ": cannot read the script file");
        return 2;
    }
    return eval(text, path, 1);
}

} // namespace zhost
