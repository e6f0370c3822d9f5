/*
 * errors.cpp -- errors and exceptions: the context's reporter, uncaught
 * exceptions at top level, JS_ReportError and the pending-exception calls.
 *
 *     JS_SetErrorReporter(cx, my_reporter);
 *     JS_EvaluateScript(cx, global, "throw 1", 7, "a.js", 1, &rv);  // my_reporter runs
 *
 * Inside a native or hook an exception stays pending and propagates; in a
 * call the host makes outside every native it is reported and cleared, as
 * 1.8.5 reported uncaught exceptions.  Locations inside eval code, which 102
 * names "<file> line <N> > eval", are given as the script's own file and line.
 */
#include "layer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace js185 {

namespace {

/* "<outer> line <N> > eval" with eval-relative line L -> <outer>, N + L - 1,
 * repeated for nested evals. */
void map_eval_location(std::string &file, unsigned &line) {
    static const std::string kTail = " > eval";
    for (;;) {
        if (file.size() <= kTail.size() || file.compare(file.size() - kTail.size(), kTail.size(), kTail))
            return;
        std::string head = file.substr(0, file.size() - kTail.size());
        size_t at = head.rfind(" line ");
        if (at == std::string::npos) return;
        const char *digits = head.c_str() + at + 6;
        char *end = nullptr;
        unsigned long n = std::strtoul(digits, &end, 10);
        if (end == digits || *end != '\0') return;
        line = (unsigned)n + (line ? line - 1 : 0);
        file = head.substr(0, at);
    }
}

void call_reporter(JSContext *cx, const char *message, const char *file, unsigned line, unsigned flags,
                   unsigned number) {
    if (!cx || !cx->reporter) return;
    js185::JSErrorReport r{};
    r.filename = file;
    r.lineno = line;
    r.flags = flags;
    r.errorNumber = number;
    cx->reporter(cx, message, &r);
}

}  // namespace

void settle_failure(JSContext *cx) {
    Engine *e = engine();
    if (e && e->hook_depth == 0) report_pending(cx);
}

bool report_pending(JSContext *cx) {
    Engine *e = engine();
    if (!e || !::JS_IsExceptionPending(e->cx)) return false;
    ::JSContext *c = e->cx;
    // A native may have destroyed its own context before returning.
    if (!record_live(cx)) cx = record_for(nullptr);
    RealmEntry ar(c, home_of(cx));
    JS::ExceptionStack exn(c);
    if (!JS::StealPendingExceptionStack(c, &exn)) {
        ::JS_ClearPendingException(c);
        return false;
    }
    JS::ErrorReportBuilder builder(c);
    if (!builder.init(c, exn, JS::ErrorReportBuilder::WithSideEffects)) {
        ::JS_ClearPendingException(c);
        call_reporter(cx, "uncaught exception", nullptr, 0, JSREPORT_EXCEPTION, 0);
        return true;
    }
    ReportStackScope stack_scope(c, exn);
    ::JSErrorReport *report = builder.report();
    std::string file = report && report->filename ? report->filename : "";
    unsigned line = report ? report->lineno : 0;
    map_eval_location(file, line);
    const char *message = builder.toStringResult() ? builder.toStringResult().c_str() : nullptr;
    if (!message && report) message = report->message().c_str();
    unsigned flags = JSREPORT_EXCEPTION | (report && report->isWarning() ? JSREPORT_WARNING : 0);
    call_reporter(cx, message ? message : "uncaught exception", file.empty() ? nullptr : file.c_str(),
                  line, flags, report ? report->errorNumber : 0);
    ::JS_ClearPendingException(c);
    return true;
}

/* ---- the 1.8.5 calls ------------------------------------------------------------ */

JSErrorReporter JS_SetErrorReporter(JSContext *cx, JSErrorReporter er) {
    if (!cx) return nullptr;
    JSErrorReporter old = cx->reporter;
    cx->reporter = er;
    return old;
}

/* Inside a native or hook: a pending Error.  At top level: straight to the reporter. */
void JS_ReportError(JSContext *cx, const char *format, ...) {
    Engine *e = engine();
    if (!e || !cx || !format) return;
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0) std::vsnprintf(&message[0], (size_t)n + 1, format, ap);
    va_end(ap);
    if (e->hook_depth > 0 && may_allocate(e)) {
        RealmEntry ar(e->cx, JS::CurrentGlobalOrNull(e->cx) ? JS::CurrentGlobalOrNull(e->cx)
                                                             : home_of(cx));
        JS_ReportErrorLatin1(e->cx, "%s", message.c_str());
        return;
    }
    call_reporter(cx, message.c_str(), nullptr, 0, JSREPORT_ERROR, 0);
}

void JS_ReportOutOfMemory(JSContext *cx) {
    Engine *e = engine();
    if (!e || !cx) return;
    if (e->hook_depth > 0) {
        ::JS_ReportOutOfMemory(e->cx);
        return;
    }
    call_reporter(cx, "out of memory", nullptr, 0, JSREPORT_ERROR, 0);
}

JSBool JS_IsExceptionPending(JSContext *cx) {
    Engine *e = engine();
    return e && ::JS_IsExceptionPending(e->cx) ? JS_TRUE : JS_FALSE;
}

JSBool JS_GetPendingException(JSContext *cx, jsval *vp) {
    Engine *e = engine();
    if (!e || !vp || !::JS_IsExceptionPending(e->cx)) return JS_FALSE;
    RealmEntry ar(e->cx, home_of(cx));
    JS::RootedValue v(e->cx);
    if (!::JS_GetPendingException(e->cx, &v)) return JS_FALSE;
    hand_out(v);
    *vp = J(v);
    return JS_TRUE;
}

void JS_SetPendingException(JSContext *cx, jsval v) {
    Engine *e = engine();
    if (!e) return;
    JS::Value val = V(v);
    RealmEntry ar(e->cx, val.isObject() ? &val.toObject() : home_of(cx));
    JS::RootedValue rv(e->cx, val);
    ::JS_SetPendingException(e->cx, rv);
}

void JS_ClearPendingException(JSContext *cx) {
    Engine *e = engine();
    if (e) ::JS_ClearPendingException(e->cx);
}

JSBool JS_ReportPendingException(JSContext *cx) { return report_pending(cx) ? JS_TRUE : JS_FALSE; }

}  // namespace js185
