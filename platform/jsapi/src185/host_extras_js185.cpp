/*
 * host_extras_js185.cpp -- jsapi_extras.h over SpiderMonkey 1.8.5's own API,
 * for hosts built with VELA_ENGINE=js185.  The host names its runtime once:
 *
 *     JSRuntime *rt = JS_NewRuntime(64L * 1024L * 1024L);
 *     JS185_ServeRuntime(rt);   // every context of rt: stack quota, interrupts
 *
 * What 1.8.5 gives each extra:
 *   root count         JS_MapGCRoots over the runtime's roots
 *   collection count   a GC callback counting JSGC_END (chained to any other)
 *   interrupts         JS_SetOperationCallback on each new context (a context
 *                      callback), JS_TriggerAllOperationCallbacks from any thread
 *   script location    the innermost scripted frame of the contexts running
 *   error stacks       the pending exception's "stack" property
 *   compilable units   JS_BufferIsCompilableUnit
 *   ignored exceptions JS_ClearPendingException interposed (ELF hosts only)
 *   stress, Reflect    none (see jsapi_extras.h)
 */
#include <jsapi.h>
#include <jsdbgapi.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "jsapi_extras.h"

#if defined(__ELF__)
#include <dlfcn.h>
#define VELA_INTERPOSE_CLEAR 1
#endif

namespace {

/* A context's native stack may grow this far below where it was made.  The
 * engine has no default; 512 KiB leaves room within the smallest main-thread
 * stack we run on (1 MiB on Windows) for the host's own frames. */
const size_t kNativeStackQuota = 512 * 1024;

JSRuntime *g_runtime = nullptr;
JSContextCallback g_next_context_callback = nullptr;
JSGCCallback g_next_gc_callback = nullptr;
std::atomic<uint64_t> g_collections{0};
std::atomic<bool> g_collecting{false}; /* from JSGC_BEGIN to JSGC_END */

std::mutex g_interrupt_mutex;
JS185_InterruptHandler g_interrupt_handler = nullptr;
void *g_interrupt_data = nullptr;

std::mutex g_ignored_mutex;
JS185_IgnoredExceptionHook g_ignored_hook = nullptr;
void *g_ignored_data = nullptr;

thread_local std::string t_stack; /* what JS185_GetErrorStack last gave */

JSBool on_operation(JSContext *cx)
{
    JS185_InterruptHandler handler;
    void *data;
    {
        std::lock_guard<std::mutex> lock(g_interrupt_mutex);
        handler = g_interrupt_handler;
        data = g_interrupt_data;
    }
    return handler ? handler(data) : JS_TRUE;
}

JSBool on_context(JSContext *cx, uintN op)
{
    if (op == JSCONTEXT_NEW) {
        // The quota counts down from here: contexts are made on the thread,
        // and near the stack depth, where they run scripts.
        JS_SetNativeStackQuota(cx, kNativeStackQuota);
        JS_SetOperationCallback(cx, on_operation);
    }
    return g_next_context_callback ? g_next_context_callback(cx, op) : JS_TRUE;
}

JSBool on_gc(JSContext *cx, JSGCStatus status)
{
    if (status == JSGC_BEGIN)
        g_collecting.store(true);
    if (status == JSGC_END) {
        g_collecting.store(false);
        g_collections.fetch_add(1, std::memory_order_relaxed);
    }
    return g_next_gc_callback ? g_next_gc_callback(cx, status) : JS_TRUE;
}

intN count_root(void *, JSGCRootType, const char *, void *data)
{
    ++*static_cast<size_t *>(data);
    return JS_MAP_GCROOT_NEXT;
}

/* The innermost scripted frame of cx and its script, or null. */
JSStackFrame *scripted_frame(JSContext *cx, JSScript **script)
{
    JSStackFrame *iter = nullptr;
    while (JSStackFrame *fp = JS_FrameIterator(cx, &iter)) {
        if (JSScript *s = JS_GetFrameScript(cx, fp)) {
            *script = s;
            return fp;
        }
    }
    return nullptr;
}

/* "f(1, 2)@a.js:3" -> "f@a.js:3": the frame's name without its arguments,
 * whose text may hold anything (an "@", a line end). */
std::string frame_line(const std::string &frame)
{
    size_t at = frame.rfind('@');
    if (at == std::string::npos)
        return frame;
    size_t paren = frame.find('(');
    size_t name_end = paren != std::string::npos && paren < at ? paren : at;
    return frame.substr(0, name_end) + frame.substr(at);
}

} // namespace

JS_BEGIN_EXTERN_C

JSBool JS185_ServeRuntime(JSRuntime *rt)
{
    if (!rt || (g_runtime && g_runtime != rt))
        return JS_FALSE;
    if (g_runtime)
        return JS_TRUE;
    g_runtime = rt;
    g_next_context_callback = JS_SetContextCallback(rt, on_context);
    g_next_gc_callback = JS_SetGCCallbackRT(rt, on_gc);
    // Contexts made before the runtime was named get what new ones get.
    JSContext *iter = nullptr;
    while (JSContext *cx = JS_ContextIterator(rt, &iter)) {
        JS_SetNativeStackQuota(cx, kNativeStackQuota);
        JS_SetOperationCallback(cx, on_operation);
    }
    return JS_TRUE;
}

/* 1.8.5 has no self-hosted code to share. */
void JS185_ShareSelfHostedCode(const void *, size_t) {}

size_t JS185_SelfHostedCode(const void **bytes)
{
    if (bytes)
        *bytes = nullptr;
    return 0;
}

size_t JS185_RootCount(void)
{
    size_t n = 0;
    if (g_runtime)
        JS_MapGCRoots(g_runtime, count_root, &n);
    return n;
}

unsigned JS185_StressInterval(void) { return 0; }

void JS185_SetStressInterval(unsigned) {}

uint64_t JS185_CollectionCount(void) { return g_collections.load(std::memory_order_relaxed); }

JSBool JS185_InitReflectParse(JSContext *cx, JSObject *)
{
    if (cx)
        JS_ReportError(cx, "Reflect.parse: SpiderMonkey 1.8.5 builds it into its shell only");
    return JS_FALSE;
}

JSBool JS185_BufferIsCompilableUnit(JSContext *cx, JSObject *obj, const char *bytes, size_t length)
{
    if (!cx || (!bytes && length))
        return JS_FALSE;
    if (!obj)
        obj = JS_GetGlobalObject(cx);
    return JS_BufferIsCompilableUnit(cx, obj, bytes, length);
}

const char *JS185_GetErrorStack(JSContext *cx)
{
    // While a reporter is told of an exception, 1.8.5 keeps it pending.
    jsval exn = JSVAL_VOID, stack = JSVAL_VOID;
    if (!cx || !JS_IsExceptionPending(cx) || !JS_GetPendingException(cx, &exn) ||
        JSVAL_IS_PRIMITIVE(exn))
        return nullptr;
    JSExceptionState *state = JS_SaveExceptionState(cx);
    bool ok = JS_GetProperty(cx, JSVAL_TO_OBJECT(exn), "stack", &stack) && JSVAL_IS_STRING(stack);
    std::string text;
    if (ok) {
        JSString *str = JSVAL_TO_STRING(stack);
        // -1: no C string holds it (a lone surrogate while C strings are UTF-8).
        size_t n = JS_GetStringEncodingLength(cx, str);
        ok = n != static_cast<size_t>(-1);
        if (ok) {
            text.resize(n);
            JS_EncodeStringToBuffer(str, &text[0], n);
        }
    }
    JS_RestoreExceptionState(cx, state);
    if (!ok)
        return nullptr;
    t_stack.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            t_stack += frame_line(text.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return t_stack.c_str();
}

void JS185_SetIgnoredExceptionHook(JS185_IgnoredExceptionHook hook, void *data)
{
    std::lock_guard<std::mutex> lock(g_ignored_mutex);
    g_ignored_hook = hook;
    g_ignored_data = data;
}

JSBool JS185_ScriptLocation(char *file, size_t size, unsigned *line)
{
    // Finalizers run inside a collection, which no script frame is running.
    if (!g_runtime || !file || !size || !line || g_collecting.load())
        return JS_FALSE;
    // Contexts running on one thread share its stack of frames, which grows
    // upward: the innermost frame is the highest.
    JSContext *iter = nullptr, *best_cx = nullptr;
    JSStackFrame *best = nullptr;
    JSScript *best_script = nullptr;
    while (JSContext *cx = JS_ContextIterator(g_runtime, &iter)) {
        if (!JS_IsRunning(cx))
            continue;
        JSScript *script = nullptr;
        JSStackFrame *fp = scripted_frame(cx, &script);
        if (fp && (!best || fp > best)) {
            best = fp;
            best_cx = cx;
            best_script = script;
        }
    }
    if (!best)
        return JS_FALSE;
    const char *name = JS_GetScriptFilename(best_cx, best_script);
    std::strncpy(file, name ? name : "", size - 1);
    file[size - 1] = '\0';
    *line = JS_PCToLineNumber(best_cx, best_script, JS_GetFramePC(best_cx, best));
    return JS_TRUE;
}

void JS185_SetInterruptHandler(JS185_InterruptHandler handler, void *data)
{
    std::lock_guard<std::mutex> lock(g_interrupt_mutex);
    g_interrupt_handler = handler;
    g_interrupt_data = data;
}

JS185_Interrupter *JS185_GetInterrupter(void)
{
    return reinterpret_cast<JS185_Interrupter *>(g_runtime);
}

void JS185_RequestInterrupt(JS185_Interrupter *who)
{
    if (who)
        JS_TriggerAllOperationCallbacks(reinterpret_cast<JSRuntime *>(who));
}

JSBool JS185_RunPendingJobs(JSContext *cx)
{
    // 1.8.5 has no Promise, so no job ever waits.
    return cx ? JS_TRUE : JS_FALSE;
}

void JS185_SetStringCodeHook(JS185_StringCodeHook, void *)
{
    // Nothing is checked before 1.8.5 runs code (it is the application's
    // language), so there is no hook to install and none is ever asked.
}

/* SpiderMonkey 1.8.5 counts no lines for a host: there is no code coverage. */
JSBool JS185_EnableCodeCoverage(void) { return JS_FALSE; }

JSBool JS185_GetCodeCoverage(JS185_CoverageSink, void *) { return JS_FALSE; }

JSBool JS185_SetHeapLimit(size_t bytes)
{
    if (!g_runtime || bytes == 0 || bytes > (size_t(4) << 30))
        return JS_FALSE;
    const size_t most = UINT32_MAX; // the parameter is 32 bits wide
    JS_SetGCParameter(g_runtime, JSGC_MAX_BYTES, static_cast<uint32>(bytes < most ? bytes : most));
    return JS_TRUE;
}

JS_END_EXTERN_C

#ifdef VELA_INTERPOSE_CLEAR

namespace {

using ClearFn = void (*)(JSContext *);

/* The engine's own JS_ClearPendingException, and the object it lives in. */
ClearFn engine_clear(void **engine_base)
{
    static ClearFn real = nullptr;
    static void *base = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        real = reinterpret_cast<ClearFn>(dlsym(RTLD_NEXT, "JS_ClearPendingException"));
        Dl_info info;
        if (real && dladdr(reinterpret_cast<void *>(real), &info))
            base = info.dli_fbase;
    });
    *engine_base = base;
    return real;
}

/* Clears cx's pending exception with the engine's own call. */
void engine_clear_now(JSContext *cx)
{
    void *base = nullptr;
    if (ClearFn real = engine_clear(&base))
        real(cx);
}

/* chars as a C string (UTF-8 after JS_SetCStringsAreUTF8, else one byte a
 * character), '?' for what it cannot hold. */
std::string cstring_of(const jschar *chars)
{
    size_t n = 0;
    while (chars && chars[n])
        ++n;
    std::string out(n * 3, '\0');
    size_t written = out.size();
    if (n > 0 && JS_CStringsAreUTF8() &&
        JS_EncodeCharacters(nullptr, chars, n, &out[0], &written)) {
        out.resize(written);
        return out;
    }
    out.clear();
    for (size_t i = 0; i < n; ++i)
        out += chars[i] < (JS_CStringsAreUTF8() ? 0x80 : 0x100) ? static_cast<char>(chars[i]) : '?';
    return out;
}

/* Tells hook of exn as 1.8.5 reports an uncaught one: an Error by its
 * place and String(exn), another value as "uncaught exception: " and its
 * text, placed where the innermost script is. */
void tell_ignored(JSContext *cx, jsval exn, JS185_IgnoredExceptionHook hook, void *data)
{
    std::string file, text;
    unsigned line = 0;
    bool have_file = false;
    // The engine's own errors carry their report; an Error a script made
    // carries its place as fileName and lineNumber (every kind of Error has
    // the class "Error").
    JSErrorReport *report = JS_ErrorFromException(cx, exn);
    JSObject *obj = JSVAL_IS_PRIMITIVE(exn) ? nullptr : JSVAL_TO_OBJECT(exn);
    bool is_error = report || (obj && std::strcmp(JS_GetClass(cx, obj)->name, "Error") == 0);
    if (report && report->filename && *report->filename) {
        file = report->filename;
        line = report->lineno;
        have_file = true;
    } else if (is_error) {
        jsval v = JSVAL_VOID;
        if (JS_GetProperty(cx, obj, "fileName", &v) && JSVAL_IS_STRING(v)) {
            if (char *bytes = JS_EncodeString(cx, JSVAL_TO_STRING(v))) {
                file = bytes;
                have_file = !file.empty();
                JS_free(cx, bytes);
            }
        }
        if (have_file && JS_GetProperty(cx, obj, "lineNumber", &v) && JSVAL_IS_INT(v))
            line = static_cast<unsigned>(JSVAL_TO_INT(v));
    }
    if (!have_file) {
        char place[1024];
        if (JS185_ScriptLocation(place, sizeof place, &line)) {
            file = place;
            have_file = true;
        }
    }
    bool have_text = false;
    if (JSString *str = JS_ValueToString(cx, exn)) {
        if (char *bytes = JS_EncodeString(cx, str)) {
            text = bytes;
            have_text = true;
            JS_free(cx, bytes);
        }
    }
    // Where the exception is that the stack is too deep, its text cannot be
    // made there either: the report's message is what is left.
    if (!have_text && report && report->ucmessage)
        text = cstring_of(report->ucmessage);
    if (JS_IsExceptionPending(cx))
        engine_clear_now(cx);
    std::string message = is_error ? text : "uncaught exception: " + text;
    hook(cx, have_file ? file.c_str() : nullptr, line, message.c_str(), data);
}

} // namespace

/* Interposed in the executable: the module's and the host's calls come here
 * first, the engine's own calls (when it reports an exception, restores a
 * saved state, ...) are told apart by their caller and pass straight on. */
extern "C" __attribute__((visibility("default"), noinline)) void
JS_ClearPendingException(JSContext *cx)
{
    void *engine_base = nullptr;
    ClearFn real = engine_clear(&engine_base);
    if (!real)
        return;
    JS185_IgnoredExceptionHook hook;
    void *data;
    {
        std::lock_guard<std::mutex> lock(g_ignored_mutex);
        hook = g_ignored_hook;
        data = g_ignored_data;
    }
    Dl_info caller;
    bool from_engine =
        dladdr(__builtin_return_address(0), &caller) && caller.dli_fbase == engine_base;
    jsval exn = JSVAL_VOID;
    if (!hook || from_engine || !cx || !JS_GetPendingException(cx, &exn)) {
        real(cx);
        return;
    }
    // Rooted while the hook reads it: the hook's own calls may collect.
    JS_AddValueRoot(cx, &exn);
    real(cx);
    tell_ignored(cx, exn, hook, data);
    JS_RemoveValueRoot(cx, &exn);
}

#endif
