/*
 * roots.cpp -- what keeps values alive: roots by address, the value scopes
 * of natives, hooks and requests, and collection (explicit, JS_MaybeGC and
 * the stress switch JS185_GC_STRESS=N).
 *
 *     JS_AddValueRoot(cx, &x->v_saved);     // traced at every collection
 *     JS_RemoveValueRoot(cx, &x->v_saved);
 *
 * A value a layer call hands out is kept until the innermost open bracket
 * (native, hook, JS_BeginRequest/JS_EndRequest) closes.  A value handed out
 * outside every bracket is kept until the next JS_GC made outside every
 * bracket: a host that holds a value longer roots it.
 */
#include "layer.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace js185 {

std::atomic<unsigned> g_stress_interval{0};

namespace {

std::atomic<uint64_t> g_collections{0};
thread_local uint64_t t_stress_count = 0;

JSBool add_root(void *addr, RootKind kind)
{
    Engine *e = engine();
    if (!e || !addr || e->shutting_down())
        return JS_FALSE;
    e->roots.insert_or_assign(addr, kind);
    return JS_TRUE;
}

JSBool remove_root(void *addr)
{
    Engine *e = engine();
    if (!e || !addr)
        return JS_FALSE;
    e->roots.erase(addr);
    return JS_TRUE;
}

} // namespace

/* ---- collection and the stress switch ------------------------------------------ */

void read_stress_switch()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char *s = std::getenv("JS185_GC_STRESS");
        if (!s || !*s)
            return;
        char *end = nullptr;
        unsigned long n = std::strtoul(s, &end, 10);
        if (end && *end == '\0' && n < 1000000000ul)
            g_stress_interval = (unsigned)n;
    });
}

bool may_collect()
{
    Engine *e = engine();
    return e && e->cx && !e->shutting_down() && !e->finalizing() && !JS::RuntimeHeapIsBusy();
}

void collect_now()
{
    Engine *e = engine();
    if (!may_collect())
        return;
    ::JS_GC(e->cx);
}

void stress_tick(Engine *e)
{
    unsigned n = g_stress_interval.load(std::memory_order_relaxed);
    if (n != 0 && ++t_stress_count >= n) {
        t_stress_count = 0;
        ::JS_GC(e->cx);
    }
}

void open_bracket(Engine *e, bool request)
{
    e->brackets.push_back(Bracket{e->handouts.size(), request});
}

void close_bracket(Engine *e, bool request)
{
    if (!e)
        return;
    if (request) {
        // A stray JS_EndRequest (none open at this level) does nothing.
        if (e->brackets.empty() || !e->brackets.back().request)
            return;
    }
    if (e->brackets.empty())
        return;
    size_t mark = e->brackets.back().mark;
    e->brackets.pop_back();
    if (mark < e->handouts.size())
        e->handouts.resize(mark);
}

void trace_layer_roots(::JSTracer *trc, void *data)
{
    Engine *e = static_cast<Engine *>(data);
    e->roots.for_each([trc](void *addr, RootKind kind) {
        switch (kind) {
        case RootKind::Value: {
            // The address holds a 1.8.5 jsval: traced as the value it stands
            // for.  Nothing moves, so the jsval needs no update afterwards.
            JS::Value v = V(*static_cast<jsval *>(addr));
            if (v.isGCThing())
                JS::TraceRoot(trc, &v, "js185 value root");
            break;
        }
        case RootKind::String: {
            ::JSString **sp = static_cast<::JSString **>(addr);
            if (*sp)
                JS::TraceRoot(trc, sp, "js185 string root");
            break;
        }
        case RootKind::Object: {
            ::JSObject **op = static_cast<::JSObject **>(addr);
            if (*op)
                JS::TraceRoot(trc, op, "js185 object root");
            break;
        }
        }
    });
    for (JS::Value &v : e->handouts)
        JS::TraceRoot(trc, &v, "js185 handed-out value");
    for (JSContext *rec : e->records())
        if (rec->global)
            JS::TraceRoot(trc, &rec->global, "js185 context global");
    if (e->system_global)
        JS::TraceRoot(trc, &e->system_global, "js185 system global");
}

void gc_callback(::JSContext *cx, JSGCStatus status, JS::GCReason reason, void *data)
{
    Engine *e = static_cast<Engine *>(data);
    if (status == JSGC_BEGIN)
        e->set_collecting(true);
    if (status == JSGC_END) {
        e->set_collecting(false);
        g_collections++;
    }
}

/* ---- the 1.8.5 calls ------------------------------------------------------ */

void JS_GC(JSContext *cx)
{
    Engine *e = engine();
    if (!e || !may_collect())
        return;
    // Outside every bracket, an explicit collection also lets go of the
    // values handed out at top level.
    if (e->brackets.empty())
        e->handouts.clear();
    RunningAs running(e, cx);
    ::JS_GC(e->cx);
}

void JS_MaybeGC(JSContext *cx)
{
    Engine *e = engine();
    if (!e || !may_collect())
        return;
    RunningAs running(e, cx);
    ::JS_MaybeGC(e->cx);
}

JSBool JS_AddValueRoot(JSContext *cx, jsval *vp) { return add_root(vp, RootKind::Value); }
JSBool JS_AddStringRoot(JSContext *cx, JSString **rp) { return add_root(rp, RootKind::String); }
JSBool JS_AddObjectRoot(JSContext *cx, JSObject **rp) { return add_root(rp, RootKind::Object); }

JSBool JS_AddNamedValueRoot(JSContext *cx, jsval *vp, const char *name)
{
    return add_root(vp, RootKind::Value);
}

JSBool JS_AddNamedStringRoot(JSContext *cx, JSString **rp, const char *name)
{
    return add_root(rp, RootKind::String);
}

JSBool JS_AddNamedObjectRoot(JSContext *cx, JSObject **rp, const char *name)
{
    return add_root(rp, RootKind::Object);
}

JSBool JS_RemoveValueRoot(JSContext *cx, jsval *vp) { return remove_root(vp); }
JSBool JS_RemoveStringRoot(JSContext *cx, JSString **rp) { return remove_root(rp); }
JSBool JS_RemoveObjectRoot(JSContext *cx, JSObject **rp) { return remove_root(rp); }

size_t JS185_RootCount(void)
{
    Engine *e = engine();
    return e ? e->roots.size() : 0;
}

unsigned JS185_StressInterval(void)
{
    read_stress_switch();
    return g_stress_interval.load();
}

void JS185_SetStressInterval(unsigned n)
{
    read_stress_switch();
    g_stress_interval = n;
    t_stress_count = 0;
}

uint64_t JS185_CollectionCount(void) { return g_collections.load(); }

} // namespace js185
