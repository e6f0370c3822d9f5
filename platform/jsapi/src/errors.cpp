/*
 * errors.cpp -- errors and exceptions: the context's reporter, uncaught
 * exceptions at top level, JS_ReportError and the pending-exception calls.
 *
 *     JS_SetErrorReporter(cx, my_reporter);
 *     JS_EvaluateScript(cx, global, "throw 1", 7, "a.js", 1, &rv);  // my_reporter runs
 *
 * While a script runs (JS_IsRunning) an exception stays pending and
 * propagates.  When a script-running call (JS_EvaluateScript, the
 * JS_CallFunction family, JS_CompileScript) that the host makes outside
 * every script fails, its exception is reported and cleared, as 1.8.5
 * reported uncaught exceptions, unless the context has
 * JSOPTION_DONT_REPORT_UNCAUGHT.  When any other call fails there, an
 * exception thrown by script code it ran stays pending for the host, and an
 * error raised while no script ran is reported and cleared at once, as
 * 1.8.5 reported such errors without setting an exception.  An exception that code outside
 * the script clears (JS_ClearPendingException, or the layer when a native or
 * hook returns JS_TRUE and leaves one) is told to the ignored-exception hook.
 * Locations inside eval code, which 102 names "<file> line <N> > eval", are
 * given as the script's own file and line.
 */
#include "layer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace js185 {

void map_eval_location(std::string &file, unsigned &line)
{
    static const std::string kEval = " > eval", kFunction = " > Function";
    auto ends_with = [&file](const std::string &tail) {
        return file.size() > tail.size() &&
               file.compare(file.size() - tail.size(), tail.size(), tail) == 0;
    };
    for (;;) {
        bool eval = ends_with(kEval);
        if (!eval && !ends_with(kFunction))
            return;
        std::string head = file.substr(0, file.size() - (eval ? kEval : kFunction).size());
        size_t at = head.rfind(" line ");
        if (at == std::string::npos)
            return;
        const char *digits = head.c_str() + at + 6;
        char *end = nullptr;
        unsigned long n = std::strtoul(digits, &end, 10);
        if (end == digits || *end != '\0')
            return;
        line = (unsigned)n + (eval && line ? line - 1 : 0);
        file = head.substr(0, at);
    }
}

namespace {

void call_reporter(JSContext *cx, const char *message, const char *file, unsigned line,
                   unsigned flags, unsigned number)
{
    if (!cx || !cx->reporter)
        return;
    js185::JSErrorReport r{};
    r.filename = file;
    r.lineno = line;
    r.flags = flags;
    r.errorNumber = number;
    cx->reporter(cx, message, &r);
}

/* The ignored-exception hook: one per process, set by the host. */
struct IgnoredHook {
    JS185_IgnoredExceptionHook hook = nullptr;
    void *data = nullptr;
};
IgnoredHook g_ignored;

/* What a pending exception says of itself, taken off the context. */
struct Taken {
    std::string message;
    std::string file; /* empty: not known */
    unsigned line = 0;
    unsigned flags = JSREPORT_EXCEPTION;
    unsigned number = 0;
    std::string stack; /* its stack as text (host_extras.cpp) */
    bool has_stack = false;
};

/* Takes the pending exception off the context and describes it; false when
 * none is pending.  cx becomes a live record when it is no longer one (a
 * native may have destroyed its own context before returning). */
bool take_pending(JSContext *&cx, Taken &out)
{
    Engine *e = engine();
    if (!e || !::JS_IsExceptionPending(e->cx))
        return false;
    ::JSContext *c = e->cx;
    if (!record_live(cx))
        cx = record_for(nullptr);
    RealmEntry ar(c, home_of(cx));
    JS::ExceptionStack exn(c);
    if (!JS::StealPendingExceptionStack(c, &exn)) {
        ::JS_ClearPendingException(c);
        return false;
    }
    JS::ErrorReportBuilder builder(c);
    if (!builder.init(c, exn, JS::ErrorReportBuilder::WithSideEffects)) {
        ::JS_ClearPendingException(c);
        out.message = "uncaught exception";
        return true;
    }
    out.has_stack = stack_text(c, exn, out.stack);
    ::JSErrorReport *report = builder.report();
    out.file = report && report->filename ? report->filename : "";
    out.line = report ? report->lineno : 0;
    map_eval_location(out.file, out.line);
    const char *message = builder.toStringResult() ? builder.toStringResult().c_str() : nullptr;
    if (!message && report)
        message = report->message().c_str();
    out.message = message ? cstring_of_utf8(message) : "uncaught exception";
    out.flags = JSREPORT_EXCEPTION | (report && report->isWarning() ? JSREPORT_WARNING : 0);
    out.number = report ? report->errorNumber : 0;
    // Describing it may have run script that threw in turn.
    ::JS_ClearPendingException(c);
    return true;
}

/* The exception a host set last with JS_SetPendingException, by its bits
 * only (never read through): a host's own throw is never reported for it. */
__thread uint64_t t_host_thrown = 0;

/* True when the pending exception was thrown by script code (102 gives it
 * the stack of the script that threw) or set by the host; false for an
 * error raised while no script ran (a bad argument, a hook's
 * JS_ReportError), which has no stack. */
bool thrown_by_code(Engine *e, JSContext *cx)
{
    ::JSContext *c = e->cx;
    RealmEntry ar(c, home_of(record_live(cx) ? cx : record_for(nullptr)));
    JS::ExceptionStack exn(c);
    if (!JS::GetPendingExceptionStack(c, &exn))
        return false;
    return exn.stack() || (t_host_thrown && J(exn.exception()) == t_host_thrown);
}

} // namespace

bool script_running(const Engine *e) { return e && (e->run_depth > 0 || e->hook_depth > 0); }

void settle_failure(JSContext *cx)
{
    Engine *e = engine();
    if (!e || script_running(e) || !::JS_IsExceptionPending(e->cx))
        return;
    // 1.8.5 reported an error raised outside every script at once and set no
    // exception; one thrown by script code stayed pending for the caller.
    if (!thrown_by_code(e, cx))
        report_pending(cx);
}

void settle_run_failure(JSContext *cx)
{
    Engine *e = engine();
    if (!e || script_running(e))
        return;
    uint32 options = cx && record_live(cx) ? cx->options : 0;
    if (!(options & JSOPTION_DONT_REPORT_UNCAUGHT))
        report_pending(cx);
}

bool report_pending(JSContext *cx)
{
    Taken t;
    if (!take_pending(cx, t))
        return false;
    ReportStackScope stack_scope(t.has_stack ? &t.stack : nullptr);
    call_reporter(cx, t.message.c_str(), t.file.empty() ? nullptr : t.file.c_str(), t.line, t.flags,
                  t.number);
    return true;
}

bool ignore_pending(JSContext *cx)
{
    Engine *e = engine();
    if (!e || !::JS_IsExceptionPending(e->cx))
        return false;
    // Describing the exception runs script: not inside a collection or finalizer.
    if (!g_ignored.hook || e->finalizing() || heap_busy(e) || e->shutting_down()) {
        ::JS_ClearPendingException(e->cx);
        return true;
    }
    Taken t;
    if (!take_pending(cx, t))
        return false;
    g_ignored.hook(cx, t.file.empty() ? nullptr : t.file.c_str(), t.line, t.message.c_str(),
                   g_ignored.data);
    return true;
}

/* ---- the 1.8.5 calls ------------------------------------------------------------ */

JSErrorReporter JS_SetErrorReporter(JSContext *cx, JSErrorReporter er)
{
    if (!cx)
        return nullptr;
    JSErrorReporter old = cx->reporter;
    cx->reporter = er;
    return old;
}

/* Inside a native or hook: a pending Error.  At top level: straight to the reporter. */
void JS_ReportError(JSContext *cx, const char *format, ...)
{
    Engine *e = engine();
    if (!e || !cx || !format)
        return;
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0)
        std::vsnprintf(&message[0], (size_t)n + 1, format, ap);
    va_end(ap);
    if (e->hook_depth > 0 && may_allocate(e)) {
        RealmEntry ar(e->cx, JS::CurrentGlobalOrNull(e->cx) ? JS::CurrentGlobalOrNull(e->cx)
                                                            : home_of(cx));
        // The message is a C string; bytes that are no UTF-8 are read as Latin-1 (jsapi.h).
        if (cstrings_utf8() && utf8_valid(message))
            JS_ReportErrorUTF8(e->cx, "%s", message.c_str());
        else
            JS_ReportErrorLatin1(e->cx, "%s", message.c_str());
        return;
    }
    call_reporter(cx, message.c_str(), nullptr, 0, JSREPORT_ERROR, 0);
}

void report_text_fault(JSContext *cx, const TextFault &fault)
{
    Engine *e = engine();
    if (!e || !fault)
        return;
    // 1.8.5's messages, by their numbers in its js.msg.
    static const JSErrorFormatString kFormats[] = {
        {"JSMSG_BUFFER_TOO_SMALL", "buffer too small", 0, JSEXN_INTERNALERR},
        {"JSMSG_BAD_SURROGATE_CHAR", "bad surrogate character {0}", 1, JSEXN_TYPEERR},
        {"JSMSG_UTF8_CHAR_TOO_LARGE", "UTF-8 character {0} too large", 1, JSEXN_TYPEERR},
        {"JSMSG_MALFORMED_UTF8_CHAR", "malformed UTF-8 character sequence at offset {0}", 1,
         JSEXN_TYPEERR},
    };
    unsigned index = fault.number - kBufferTooSmall;
    if (index >= sizeof kFormats / sizeof kFormats[0])
        return;
    if (e->hook_depth > 0 && may_allocate(e)) {
        RealmEntry ar(e->cx, JS::CurrentGlobalOrNull(e->cx) ? JS::CurrentGlobalOrNull(e->cx)
                                                            : home_of(cx));
        auto formats = [](void *, unsigned n) -> const JSErrorFormatString * {
            return &kFormats[n];
        };
        JS_ReportErrorNumberASCII(e->cx, formats, nullptr, index, fault.arg.c_str());
        return;
    }
    std::string message = kFormats[index].format;
    size_t at = message.find("{0}");
    if (at != std::string::npos)
        message.replace(at, 3, fault.arg);
    call_reporter(cx, message.c_str(), nullptr, 0, JSREPORT_ERROR, fault.number);
}

void JS_ReportOutOfMemory(JSContext *cx)
{
    Engine *e = engine();
    if (!e || !cx)
        return;
    if (e->hook_depth > 0) {
        ::JS_ReportOutOfMemory(e->cx);
        return;
    }
    call_reporter(cx, "out of memory", nullptr, 0, JSREPORT_ERROR, 0);
}

JSBool JS_IsExceptionPending(JSContext *cx)
{
    Engine *e = engine();
    return e && ::JS_IsExceptionPending(e->cx) ? JS_TRUE : JS_FALSE;
}

JSBool JS_GetPendingException(JSContext *cx, jsval *vp)
{
    Engine *e = engine();
    if (!e || !vp || !::JS_IsExceptionPending(e->cx))
        return JS_FALSE;
    RealmEntry ar(e->cx, home_of(cx));
    JS::RootedValue v(e->cx);
    if (!::JS_GetPendingException(e->cx, &v))
        return JS_FALSE;
    hand_out(v);
    *vp = J(v);
    return JS_TRUE;
}

void JS_SetPendingException(JSContext *cx, jsval v)
{
    Engine *e = engine();
    if (!e)
        return;
    JS::Value val = V(v);
    RealmEntry ar(e->cx, val.isObject() ? &val.toObject() : home_of(cx));
    JS::RootedValue rv(e->cx, val);
    ::JS_SetPendingException(e->cx, rv);
    t_host_thrown = v;
}

/* The ignored-exception hook hears of the exception it clears. */
void JS_ClearPendingException(JSContext *cx) { ignore_pending(cx); }

JSBool JS_ReportPendingException(JSContext *cx) { return report_pending(cx) ? JS_TRUE : JS_FALSE; }

void JS185_SetIgnoredExceptionHook(JS185_IgnoredExceptionHook hook, void *data)
{
    g_ignored.hook = hook;
    g_ignored.data = data;
}

} // namespace js185
