/*
 * runtime.cpp -- the runtime and the 1.8.5-style contexts: one real 102
 * context per thread (objects never move, collections are full), a context
 * record per script object with its own global, private, reporter and
 * options, and the scope chain, parent and prototype queries.
 *
 *     JSRuntime *rt = JS_NewRuntime(8L * 1024 * 1024);
 *     JSContext *cx = JS_NewContext(rt, 8192);
 */
#include "layer.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>

namespace js185 {

/* The engine of this thread.  A plain pointer, readable at any time, even
 * by exit handlers after the thread's storage has ended; the guard below
 * ends the engine when the thread does. */
__thread Engine *t_engine __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

struct EngineGuard {
    ~EngineGuard();
};
thread_local EngineGuard t_engine_guard;
/* JS_Init runs once for the process, JS_ShutDown once at its end; the
 * mutex orders runtimes made on several threads. */
std::mutex g_process_mutex;
int g_runtimes_made = 0;
bool g_shut_down = false;

/* The class of the layer's own hidden global, which anchors the compartment. */
const ::JSClass kSystemGlobalClass = {"js185 system global",
                                      JSCLASS_GLOBAL_FLAGS,
                                      &JS::DefaultGlobalClassOps,
                                      nullptr,
                                      nullptr,
                                      nullptr};

void warning_reporter(::JSContext *cx, ::JSErrorReport *report);
void destroy_engine();

/* The self-hosted code shared between processes (JS185_ShareSelfHostedCode). */
struct SelfHosted {
    const uint8_t *given = nullptr;
    size_t size = 0;
    bool keep = false;
    std::vector<uint8_t> kept;
} g_self_hosted;

bool keep_self_hosted(::JSContext *, JS::SelfHostedCache cache)
{
    g_self_hosted.kept.assign(cache.begin(), cache.end());
    return true;
}

/* The engine stamps an encoding with the embedding's build: the processes
 * that share one are of one executable, so a fixed mark serves. */
bool layer_build_id(JS::BuildIdCharVector *id)
{
    static const char kMark[] = "js185-layer-self-hosted";
    return id->append(kMark, sizeof kMark - 1);
}

/* Where a Promise job that failed with an exception pending is reported: to
 * the record of the job's global, as an uncaught error of that script. */
struct JobReporter : js::ScriptEnvironmentPreparer {
    void invoke(JS::HandleObject global, Closure &closure) override
    {
        Engine *e = engine();
        JSAutoRealm ar(e->cx, global);
        if (!closure(e->cx) && ::JS_IsExceptionPending(e->cx))
            report_pending(find_record_for(global));
    }
};
JobReporter g_job_reporter;

void shut_down_at_exit()
{
    destroy_engine();
    std::lock_guard<std::mutex> lock(g_process_mutex);
    if (!g_shut_down) {
        g_shut_down = true;
        ::JS_ShutDown();
    }
}

/* Deep recursion must end in "too much recursion", not past the stack:
 * the quota stays well inside this thread's stack. */
size_t stack_quota()
{
    size_t size = 8u * 1024 * 1024;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *addr = nullptr;
        size_t got = 0;
        if (pthread_attr_getstack(&attr, &addr, &got) == 0 && got > 0)
            size = got;
        pthread_attr_destroy(&attr);
    }
    struct rlimit rl;
    if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < size)
        size = rl.rlim_cur;
    return size > 512u * 1024 ? size - 256u * 1024 - size / 8 : size / 2;
}

bool start(Engine &e)
{
    std::unique_lock<std::mutex> lock(g_process_mutex);
    if (g_shut_down)
        return false;
    if (g_runtimes_made == 0) {
        if (!JS_Init())
            return false;
        read_stress_switch();
        // A host that exits without JS_ShutDown would crash in 102's static
        // destructors; the engine of this thread has gone by then (thread
        // storage ends first), so only the shutdown is left to do.
        std::atexit(shut_down_at_exit);
    }
    g_runtimes_made++;
    lock.unlock();
    e.set_context(::JS_NewContext(JS::DefaultHeapMaxBytes));
    if (!e.cx)
        return false;
    // Promise jobs wait in the engine's own queue until JS185_RunPendingJobs;
    // the queue must exist before the self-hosted code is set up.
    if (!js::UseInternalJobQueues(e.cx))
        return false;
    js::SetScriptEnvironmentPreparer(e.cx, &g_job_reporter);
    const bool decode = g_self_hosted.size > 0;
    if (decode || g_self_hosted.keep)
        JS::SetProcessBuildIdOp(layer_build_id);
    if (!JS::InitSelfHostedCode(e.cx,
                                decode
                                    ? JS::SelfHostedCache(g_self_hosted.given, g_self_hosted.size)
                                    : JS::SelfHostedCache(),
                                g_self_hosted.keep && !decode ? keep_self_hosted : nullptr))
        return false;
    // Objects never move and every collection is a full mark and sweep.
    e.no_nursery = std::make_unique<JS::AutoDisableGenerationalGC>(e.cx);
    JS_SetGCParameter(e.cx, JSGC_INCREMENTAL_GC_ENABLED, 0);
    JS_SetGCParameter(e.cx, JSGC_COMPACTING_ENABLED, 0);
    JS_SetNativeStackQuota(e.cx, stack_quota());
    JS_AddExtraGCRootsTracer(e.cx, trace_layer_roots, &e);
    JS_SetGCCallback(e.cx, gc_callback, &e);
    JS::SetWarningReporter(e.cx, warning_reporter);
    JS::RealmOptions options;
    e.system_global =
        JS_NewGlobalObject(e.cx, &kSystemGlobalClass, nullptr, JS::FireOnNewGlobalHook, options);
    if (!e.system_global)
        return false;
    {
        JSAutoRealm ar(e.cx, e.system_global);
        if (!JS::InitRealmStandardClasses(e.cx))
            return false;
        ::JSObject *array = JS::NewArrayObject(e.cx, 0);
        if (!array)
            return false;
        e.array_class = JS::GetClass(array);
    }
    e.fallback = std::make_unique<JSContext>();
    e.fallback->real = e.cx;
    return true;
}

void warning_reporter(::JSContext *cx, ::JSErrorReport *report)
{
    Engine *e = engine();
    if (!e || e->records().empty() || !report)
        return;
    JSContext *rec = e->records().back();
    if (!rec->reporter)
        return;
    js185::JSErrorReport r{};
    r.filename = report->filename;
    r.lineno = report->lineno;
    r.flags = JSREPORT_WARNING;
    r.errorNumber = report->errorNumber;
    rec->reporter(rec, report->message().c_str(), &r);
}

void destroy_engine()
{
    if (!t_engine)
        return;
    // Finalizers run during the teardown and still reach the engine.
    t_engine->teardown();
    std::unique_ptr<Engine> gone(t_engine);
    t_engine = nullptr;
}

EngineGuard::~EngineGuard() { destroy_engine(); }

} // namespace

void Engine::teardown()
{
    if (!cx)
        return;
    begin_shutdown();
    handouts.clear();
    brackets.clear();
    roots.clear();
    no_nursery.reset();
    JS_RemoveExtraGCRootsTracer(cx, trace_layer_roots, this);
    // The final collection runs the finalizers of every object still alive;
    // they get the fallback record, and the registry stays until it is over.
    ::JS_DestroyContext(cx);
    set_context(nullptr);
    // The pinned atoms the names stood for went with the context.
    names.clear();
    // Records the host never destroyed go with the runtime.
    for (JSContext *rec : records_)
        std::unique_ptr<JSContext> gone(rec);
    records_.clear();
    forget_recent_record();
}

bool Engine::remove_record(JSContext *rec)
{
    auto it = std::find(records_.begin(), records_.end(), rec);
    if (it == records_.end())
        return false;
    records_.erase(it);
    forget_recent_record();
    return true;
}

Engine *ensure_engine()
{
    if (t_engine)
        return t_engine;
    (void)&t_engine_guard; // makes the guard live on this thread
    t_engine = std::make_unique<Engine>().release();
    if (!start(*t_engine)) {
        destroy_engine();
        return nullptr;
    }
    return t_engine;
}

bool record_live(JSContext *cx)
{
    Engine *e = engine();
    if (!e || !cx)
        return false;
    if (cx == e->fallback.get())
        return true;
    return std::find(e->records().begin(), e->records().end(), cx) != e->records().end();
}

JSContext *find_record_for(::JSObject *obj)
{
    Engine *e = engine();
    if (!e)
        return nullptr;
    if (obj && !e->shutting_down() && !heap_busy(e)) {
        ::JSObject *g = JS::GetNonCCWObjectGlobal(obj);
        for (auto it = e->records().rbegin(); it != e->records().rend(); ++it)
            if ((*it)->global == g) {
                e->remember_record(realm_of(obj), *it);
                return *it;
            }
    }
    if (!e->records().empty())
        return e->records().back();
    return e->fallback.get();
}

::JSObject *home_of(JSContext *cx)
{
    if (cx && cx->global)
        return cx->global;
    Engine *e = engine();
    return e ? e->system_global : nullptr;
}

/* ---- runtime ---------------------------------------------------------- */

JSRuntime *JS_NewRuntime(uint32 maxbytes)
{
    Engine *e = ensure_engine();
    return e ? ::JS_GetRuntime(e->cx) : nullptr;
}

void JS_DestroyRuntime(JSRuntime *rt)
{
    Engine *e = engine();
    if (!e || !rt || ::JS_GetRuntime(e->cx) != rt)
        return;
    destroy_engine();
}

void JS_ShutDown(void)
{
    if (t_engine)
        destroy_engine();
    std::lock_guard<std::mutex> lock(g_process_mutex);
    if (g_runtimes_made > 0 && !g_shut_down) {
        g_shut_down = true;
        ::JS_ShutDown();
    }
}

void JS185_ShareSelfHostedCode(const void *bytes, size_t size)
{
    std::lock_guard<std::mutex> lock(g_process_mutex);
    if (g_runtimes_made > 0)
        return; // the engine has its self-hosted code already
    g_self_hosted.given = static_cast<const uint8_t *>(bytes);
    g_self_hosted.size = bytes ? size : 0;
    g_self_hosted.keep = g_self_hosted.size == 0;
}

size_t JS185_SelfHostedCode(const void **bytes)
{
    if (bytes)
        *bytes = g_self_hosted.kept.data();
    return g_self_hosted.kept.size();
}

JSContext *JS_NewContext(JSRuntime *rt, size_t stackChunkSize)
{
    Engine *e = ensure_engine();
    if (!e)
        return nullptr;
    auto rec = std::make_unique<JSContext>();
    rec->real = e->cx;
    e->add_record(rec.get());
    return rec.release();
}

void JS_DestroyContext(JSContext *cx)
{
    Engine *e = engine();
    if (!cx || !e)
        return;
    if (!e->remove_record(cx))
        return;
    std::unique_ptr<JSContext> gone(cx);
    // Finalizers run by this collection get cx, which is ending, as in 1.8.5.
    JSContext *outer_destroying = e->destroying;
    e->destroying = cx;
    {
        RunningAs running(e, cx);
        // As 1.8.5 did: the last context's end collects everything it dropped.
        if (e->records().empty())
            collect_now();
        else if (may_collect())
            ::JS_MaybeGC(e->cx);
    }
    e->destroying = outer_destroying;
}

JSRuntime *JS_GetRuntime(JSContext *cx)
{
    return cx && cx->real ? ::JS_GetRuntime(cx->real) : nullptr;
}

void *JS_GetContextPrivate(JSContext *cx) { return cx ? cx->priv : nullptr; }

void JS_SetContextPrivate(JSContext *cx, void *data)
{
    if (cx)
        cx->priv = data;
}

uint32 JS_GetOptions(JSContext *cx) { return cx ? cx->options : 0; }

uint32 JS_SetOptions(JSContext *cx, uint32 options)
{
    if (!cx)
        return 0;
    uint32 old = cx->options;
    cx->options = options & JSALLOPTION_MASK;
    return old;
}

uint32 JS_ToggleOptions(JSContext *cx, uint32 options)
{
    return cx ? JS_SetOptions(cx, cx->options ^ options) : 0;
}

JSBool JS_IsRunning(JSContext *cx) { return script_running(engine()) ? JS_TRUE : JS_FALSE; }

const char *JS_GetImplementationVersion(void)
{
    return "JavaScript-C 1.8.5 (js185 layer over SpiderMonkey 102)";
}

JSBool JS185_RunPendingJobs(JSContext *cx)
{
    Engine *e = engine();
    if (!e || !cx || !record_live(cx) || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, home_of(cx));
    RunningAs running(e, cx);
    RunScope run(e);
    js::RunJobs(e->cx);
    return JS_TRUE;
}

void JS_BeginRequest(JSContext *cx)
{
    if (Engine *e = engine())
        open_bracket(e, true);
}

void JS_EndRequest(JSContext *cx)
{
    if (Engine *e = engine())
        close_bracket(e, true);
}

/* ---- globals ------------------------------------------------------------ */

JSObject *JS_NewCompartmentAndGlobalObject(JSContext *cx, JSClass *clasp, JSPrincipals *principals)
{
    Engine *e = engine();
    if (!cx || !e || !may_allocate(e))
        return nullptr;
    if (clasp && !class_supported(cx, clasp, "JS_NewCompartmentAndGlobalObject"))
        return nullptr;
    ClassInfo *info = clasp ? class_info(clasp) : nullptr;
    // A global is never a proxy: the hooks instances run through one would not run.
    if (info && info->hooks) {
        JS_ReportError(cx,
                       "JS_NewCompartmentAndGlobalObject: class %s sets hooks, which this "
                       "engine layer does not run on a global",
                       clasp->name ? clasp->name : "(unnamed)");
        return nullptr;
    }
    const ::JSClass *real = info ? &info->global : nullptr;
    if (!real) {
        static JSClass anonymous = [] {
            JSClass c{};
            c.name = "global";
            return c;
        }();
        info = class_info(&anonymous);
        real = &info->global;
    }
    RealmEntry ar(e->cx, e->system_global);
    JS::RealmOptions options;
    // Every global shares one compartment, so objects pass between them unwrapped.
    options.creationOptions().setExistingCompartment(e->system_global);
    JS::RootedObject g(
        e->cx, JS_NewGlobalObject(e->cx, real, nullptr, JS::DontFireOnNewGlobalHook, options));
    if (!g)
        return nullptr;
    JS_FireOnNewGlobalObject(e->cx, g);
    if (!cx->global)
        e->set_global(cx, g);
    return hand_out(g.get());
}

JSBool JS_InitStandardClasses(JSContext *cx, JSObject *obj)
{
    Engine *e = engine();
    if (!cx || !e || !obj || !JS_IsGlobalObject(obj) || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    if (!cx->global)
        e->set_global(cx, obj);
    return JS::InitRealmStandardClasses(e->cx) ? JS_TRUE : JS_FALSE;
}

JSObject *JS_GetGlobalObject(JSContext *cx) { return cx ? cx->global : nullptr; }

void JS_SetGlobalObject(JSContext *cx, JSObject *obj)
{
    if (!cx)
        return;
    if (Engine *e = engine())
        e->set_global(cx, obj);
    else
        cx->global = obj;
}

JSObject *JS_GetScopeChain(JSContext *cx)
{
    Engine *e = engine();
    if (!cx || !e)
        return nullptr;
    if (e->hook_depth > 0) {
        ::JSObject *g = JS::CurrentGlobalOrNull(e->cx);
        if (g)
            return g;
    }
    return cx->global;
}

JSObject *JS_GetParent(JSContext *cx, JSObject *obj)
{
    if (!obj || JS_IsGlobalObject(obj))
        return nullptr;
    return JS::GetNonCCWObjectGlobal(obj);
}

JSObject *JS_GetPrototype(JSContext *cx, JSObject *obj)
{
    Engine *e = engine();
    if (!e || !obj || !may_allocate(e))
        return nullptr;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj), proto(e->cx);
    if (!::JS_GetPrototype(e->cx, o, &proto)) {
        ::JS_ClearPendingException(e->cx);
        return nullptr;
    }
    return hand_out(proto.get());
}

} // namespace js185
