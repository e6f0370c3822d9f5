/*
 * host_extras.cpp -- what a host's own tools get beyond the 1.8.5 API: the
 * engine's parser (Reflect.parse on a global of the host's choosing), 1.8.5's
 * test of whether a buffer holds a complete unit (a REPL reads lines until it
 * does), and the stack of the exception an error reporter is told of.
 *
 *     JS185_InitReflectParse(cx, checker_global);   // checker_global.Reflect.parse
 *     if (JS185_BufferIsCompilableUnit(cx, global, text, n)) run(text);
 *     const char *stack = JS185_GetErrorStack(cx);  // inside the reporter
 *     JS185_SetStringCodeHook(check_code, data);   // eval and Function text
 *     JS185_SetHeapLimit(1024u << 20);              // the engine's heap may grow to 1 GiB
 *     JS185_EnableCodeCoverage();                   // before the first JS_NewRuntime
 */
#include "layer.h"

#include <mozjs-102/js/Principals.h>
#include <mozjs-102/js/Stack.h>
#include <mozjs-102/js/experimental/CodeCoverage.h>

namespace js185 {

namespace {

thread_local const std::string *t_report_stack = nullptr; /* while a reporter runs */

struct StringCodeHook {
    JS185_StringCodeHook hook = nullptr;
    void *data = nullptr;
};
thread_local StringCodeHook t_string_code;

/* The engine asks before it compiles code made from a string: the hook, for
 * the context whose code runs, decides.  On a refusal the engine throws an
 * EvalError of its own. */
bool string_code_allowed(::JSContext *c, JS::RuntimeCode kind, JS::HandleString code)
{
    Engine *e = engine();
    if (kind != JS::RuntimeCode::JS || !t_string_code.hook || !e || !e->running || !code)
        return true;
    JS::Value v = JS::StringValue(code);
    hand_out(v);
    return t_string_code.hook(e->running, JSVAL_TO_STRING(J(v)), t_string_code.data);
}

const JSSecurityCallbacks kSecurityCallbacks = {string_code_allowed, nullptr};

} // namespace

bool stack_text(::JSContext *c, const JS::ExceptionStack &exn, std::string &out)
{
    JS::RootedObject stack(c, exn.stack());
    if (exn.exception().isObject()) {
        // An Error's own stack is where it was made, which is what its message is about.
        JS::RootedObject error(c, &exn.exception().toObject());
        if (::JSObject *own = JS::ExceptionStackOrNull(error))
            stack = own;
    }
    JS::RootedString text(c);
    if (!stack || !JS::BuildStackString(c, nullptr, stack, &text) || !text) {
        ::JS_ClearPendingException(c);
        return false;
    }
    JS::UniqueChars bytes = JS_EncodeStringToUTF8(c, text);
    if (!bytes) {
        ::JS_ClearPendingException(c);
        return false;
    }
    out = cstring_of_utf8(bytes.get());
    return true;
}

ReportStackScope::ReportStackScope(const std::string *stack) : outer_(t_report_stack)
{
    t_report_stack = stack;
}

ReportStackScope::~ReportStackScope() { t_report_stack = outer_; }

const char *JS185_GetErrorStack(JSContext *cx)
{
    return t_report_stack ? t_report_stack->c_str() : nullptr;
}

void JS185_SetStringCodeHook(JS185_StringCodeHook hook, void *data)
{
    t_string_code.hook = hook;
    t_string_code.data = data;
    if (Engine *e = engine())
        ::JS_SetSecurityCallbacks(e->cx, hook ? &kSecurityCallbacks : nullptr);
}

JSBool JS185_SetHeapLimit(size_t bytes)
{
    Engine *e = engine();
    if (!e || bytes == 0 || bytes > UINT32_MAX)
        return JS_FALSE;
    ::JS_SetGCParameter(e->cx, JSGC_MAX_BYTES, (uint32_t)bytes);
    return JS_TRUE;
}

namespace {
std::atomic<bool> g_counting{false}; /* JS185_EnableCodeCoverage was in time */
} // namespace

JSBool JS185_EnableCodeCoverage(void)
{
    // The engine counts a script's lines only when it was told before it started.
    if (engine())
        return JS_FALSE;
    js::EnableCodeCoverage();
    g_counting = true;
    return JS_TRUE;
}

JSBool JS185_GetCodeCoverage(JS185_CoverageSink sink, void *data)
{
    Engine *e = engine();
    if (!g_counting || !e || !sink || heap_busy(e))
        return JS_FALSE;
    size_t length = 0;
    JS::UniqueChars text = js::GetCodeCoverageSummaryAll(e->cx, &length);
    if (!text) {
        ::JS_ClearPendingException(e->cx);
        return JS_FALSE;
    }
    sink(text.get(), length, data);
    return JS_TRUE;
}

JSBool JS185_InitReflectParse(JSContext *cx, JSObject *global)
{
    Engine *e = engine();
    if (!e || !cx || !global || !JS_IsGlobalObject(global) || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, global);
    JS::RootedObject g(e->cx, global);
    if (!::JS_InitReflectParse(e->cx, g)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    return JS_TRUE;
}

JSBool JS185_BufferIsCompilableUnit(JSContext *cx, JSObject *obj, const char *bytes, size_t length)
{
    Engine *e = engine();
    if (!e || !cx || (!bytes && length) || !may_allocate(e))
        return JS_FALSE;
    if (!obj)
        obj = home_of(cx);
    RealmEntry ar(e->cx, obj);
    JS::RootedObject scope(e->cx, JS::GetNonCCWObjectGlobal(obj));
    // The bytes as JS_EvaluateScript reads them, in the UTF-8 that 102 asks for.
    std::u16string chars;
    TextFault fault;
    inflate(bytes ? bytes : "", length, chars, fault);
    // Bytes that do not decode are complete: running them reports why.
    if (fault)
        return JS_TRUE;
    std::string utf8;
    if (cstrings_utf8()) {
        utf8.assign(bytes ? bytes : "", length);
    } else {
        utf8.reserve(length);
        for (size_t i = 0; i < length; i++) {
            unsigned char c = (unsigned char)bytes[i];
            if (c < 0x80) {
                utf8 += (char)c;
            } else {
                utf8 += (char)(0xC0 | (c >> 6));
                utf8 += (char)(0x80 | (c & 0x3F));
            }
        }
    }
    bool complete = ::JS_Utf8BufferIsCompilableUnit(e->cx, scope, utf8.data(), utf8.size());
    ::JS_ClearPendingException(e->cx);
    return complete ? JS_TRUE : JS_FALSE;
}

} // namespace js185
