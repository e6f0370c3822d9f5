/*
 * layer.h -- the engine layer's private state and helpers, shared by the
 * units of platform/jsapi/src.  Each thread has one Engine: the one real
 * SpiderMonkey 102 context, the 1.8.5-style context records made on it, the
 * root registry, the stack of value scopes, the class records and the
 * property keys of names.
 *
 *     Engine *e = engine();
 *     if (!may_allocate(e)) return JS_FALSE;   // refuses inside a collection
 *
 * Everything here sees both APIs: 102's names at global scope (::JSClass,
 * JS::Value), 1.8.5's in namespace js185 (js185::JSClass, jsval).
 */
#ifndef JS185_LAYER_H
#define JS185_LAYER_H

#include <mozjs-102/jsapi.h>
#include <mozjs-102/jsfriendapi.h>
#include <mozjs-102/js/Array.h>
#include <mozjs-102/js/BuildId.h>
#include <mozjs-102/js/CompilationAndEvaluation.h>
#include <mozjs-102/js/Conversions.h>
#include <mozjs-102/js/ErrorReport.h>
#include <mozjs-102/js/Exception.h>
#include <mozjs-102/js/GlobalObject.h>
#include <mozjs-102/js/Initialization.h>
#include <mozjs-102/js/Object.h>
#include <mozjs-102/js/PropertyAndElement.h>
#include <mozjs-102/js/PropertyDescriptor.h>
#include <mozjs-102/js/Proxy.h>
#include <mozjs-102/js/SourceText.h>
#include <mozjs-102/js/String.h>
#include <mozjs-102/js/Warnings.h>
#include <mozjs-102/js/Wrapper.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "flat_map.h"

#define JS185_LAYER 1
#include "../include/jsapi.h"
#include "../include/jsapi_extras.h"

namespace js185 {

/* 1.8.5's attribute and function flag bits (102 numbers some differently). */
constexpr unsigned kPropEnumerate = 0x01;
constexpr unsigned kPropReadonly = 0x02;
constexpr unsigned kPropPermanent = 0x04;
constexpr unsigned kPropGetter = 0x10;
constexpr unsigned kPropSetter = 0x20;
constexpr unsigned kPropShared = 0x40;
constexpr unsigned kFunConstructor = 0x200;
constexpr unsigned kFunStubGsops = 0x1000;

/* The 1.8.5-style context: one per script object of the host. */
struct JSContext {
    ::JSContext *real = nullptr;  /* the thread's one 102 context */
    ::JSObject *global = nullptr; /* traced while the record lives */
    void *priv = nullptr;
    JSErrorReporter reporter = nullptr;
    uint32 options = 0;
    JSVersion version = JSVERSION_DEFAULT;
};

struct ClassInfo;

/* The proxy handler of instances whose class has a getProperty or
 * setProperty hook; one per class record (defined in classes.cpp). */
class HookHandler;

/* The tiny ids of the table properties an object of a class holds (a
 * JSPropertySpec entry whose ops are the class's hooks), by property key,
 * with whether the entry is shared (JSPROP_SHARED: no value slot).  Every
 * read through an instance of a hooked class that finds a data property on
 * its prototype asks, and nearly all of those are methods, which are not
 * here.  Keys are pinned atoms (or ints), so an entry never goes stale. */
class TinyIds {
public:
    struct Entry {
        int32_t tinyid = 0;
        bool shared = false;
    };
    /* The entry of key, or null. */
    const Entry *find(const JS::PropertyKey &key) const { return map_.find(key.asRawBits()); }
    /* Records key's tiny id; a key given again keeps its latest. */
    void add(const JS::PropertyKey &key, int32_t tinyid, bool shared)
    {
        map_.insert_or_assign(key.asRawBits(), Entry{tinyid, shared});
    }

private:
    vela::FlatMap<uint64_t, Entry> map_; /* no key has bits 0 */
};

/* What the layer knows about one 1.8.5 JSClass.  `plain` is the 102 class
 * of plain instances (classes with stub hooks, and every prototype), `global`
 * the one used when the class makes a global; `proxy` and `handler` serve
 * instances of classes with hooks. */
struct ClassInfo {
    ::JSClass plain{}; /* must stay first: see info_of_plain */
    ::JSClassOps plain_ops{};
    ::JSClass global{};
    ::JSClassOps global_ops{};
    ::JSClass proxy{};
    js185::JSClass *clasp = nullptr;
    std::string name;
    bool hooks = false; /* a hook instances run through a proxy (not a stub) */
    TinyIds tiny_ids;   /* of the table properties its prototypes hold */
    std::unique_ptr<HookHandler> handler;
    ~ClassInfo();
};

/* A bracket: natives, hooks and JS_BeginRequest/JS_EndRequest open one;
 * values handed out inside it are released when it closes. */
struct Bracket {
    size_t mark;  /* handouts.size() when opened */
    bool request; /* JS_BeginRequest rather than a native or hook */
};

enum class RootKind { Value, String, Object };

/* The roots registered by address, each with its kind (adding an address
 * already there changes its kind).  Adding and removing a root costs a hash
 * and a probe or two and never allocates once the table has grown: the
 * module adds and removes roots around single engine calls. */
using RootTable = vela::FlatMap<void *, RootKind>;
/* Roots sit close together (on the host's stack, in its records): a table
 * of this size keeps collisions rare for the tens of roots a host holds at once. */
constexpr size_t kRootSlots = 256;

/* The property keys of the names layer calls are given, each made once.
 * Atomizing a name costs more than many of the calls it serves, and the
 * module passes the same few names on every request.  Every key here is an
 * index or a pinned atom, which the engine keeps (and never moves) until the
 * runtime ends, so an entry never goes stale and needs no tracing.  Pinned
 * atoms are never given back: names longer than kMaxLength, and new names
 * once kMaxEntries are held, are atomized on every call instead, which
 * bounds what the table keeps.  Open addressing over the names' text hash
 * (the symbol table's), keeping each name's hash beside it. */
class NameTable {
public:
    static constexpr size_t kMaxLength = 64;
    static constexpr size_t kMaxEntries = 1024;
    /* A name as looked up: its text, length and hash. */
    struct Name {
        const char *text;
        size_t length;
        uint32_t hash;
    };
    /* Measures and hashes the C string text. */
    static Name measure(const char *text)
    {
        size_t length = std::strlen(text);
        return Name{text, length, (uint32_t)vela::hash_bytes(text, length)};
    }
    /* The key of name, or null when the table does not hold it. */
    const JS::PropertyKey *find(const Name &name) const
    {
        const Slot *s = find_slot(name);
        return s ? &s->key : nullptr;
    }
    /* The key the table holds for the C string at address text, when text
     * was last looked up at that address and still reads the same; else
     * null.  Callers pass the same few literals again and again: comparing
     * the text with the one seen there costs less than measuring it. */
    const JS::PropertyKey *find_at(const char *text) const
    {
        const Recent &r = recent_[recent_index(text)];
        // strncmp stops at the first NUL of either: it reads no further than text's terminator.
        if (r.given != text || std::strncmp(r.text, text, r.length + 1) != 0)
            return nullptr;
        return &r.key;
    }
    /* Remembers the key of name (when the table holds it) for its address text. */
    void note_at(const char *text, const Name &name);
    /* True when add would keep name. */
    bool has_room_for(const Name &name) const
    {
        return name.length <= kMaxLength && count_ < kMaxEntries;
    }
    /* Keeps name's key, which must be an index or a pinned atom's. */
    void add(const Name &name, JS::PropertyKey key);
    void clear();
    size_t size() const { return count_; }

private:
    struct Slot {
        const char *text = nullptr; /* null: empty; else one of texts_ */
        uint32_t length = 0;
        uint32_t hash = 0;
        JS::PropertyKey key;
    };
    /* The slot holding name, or null. */
    const Slot *find_slot(const Name &name) const
    {
        if (slots_.empty())
            return nullptr;
        size_t mask = slots_.size() - 1;
        for (size_t i = name.hash & mask; slots_[i].text; i = (i + 1) & mask) {
            const Slot &s = slots_[i];
            if (s.hash == name.hash && s.length == name.length &&
                std::memcmp(s.text, name.text, name.length) == 0)
                return &s;
        }
        return nullptr;
    }
    /* Puts slot in the first empty slot of its probe (there is always one). */
    void place(const Slot &slot);
    /* A name looked up at an address: the address, the table's copy of its
     * text and its key. */
    struct Recent {
        const char *given = nullptr;
        const char *text = nullptr;
        uint32_t length = 0;
        JS::PropertyKey key;
    };
    static constexpr size_t kRecent = 64;
    static size_t recent_index(const char *text)
    {
        return (size_t)(((uint64_t)(uintptr_t)text * vela::kHashMultiplier) >> 58);
    }
    Recent recent_[kRecent];
    std::deque<std::string> texts_; /* the names; a deque never moves them */
    std::vector<Slot> slots_;       /* size 0 or a power of two, at most half full */
    size_t count_ = 0;
};

struct Engine {
    /* The thread's one 102 context; set only through set_context. */
    ::JSContext *cx = nullptr;
    std::unique_ptr<JS::AutoDisableGenerationalGC> no_nursery;
    ::JSObject *system_global = nullptr; /* anchors the shared compartment */
    /* The class of every array the engine makes, whatever its realm: an
     * object of it is an array, and one of another class is an array only
     * when it is a proxy whose target is. */
    const ::JSClass *array_class = nullptr;
    std::unique_ptr<JSContext> fallback; /* handed to finalizers when no record lives */
    RootTable roots{kRootSlots};
    NameTable names;
    std::vector<JS::Value> handouts; /* values kept for the open brackets */
    std::vector<Bracket> brackets;
    int hook_depth = 0;              /* natives and hooks open now */
    int run_depth = 0;               /* script-running calls (evaluate, call) open now */
    JSContext *running = nullptr;    /* the record whose code runs now, or null */
    JSContext *destroying = nullptr; /* the record JS_DestroyContext is ending */
    /* The host's interrupt handler (JS185_SetInterruptHandler), and whether
     * the callback that runs it is registered with cx: an engine's context is
     * its own, so a runtime made again on this thread registers it again. */
    JS185_InterruptHandler interrupt_handler = nullptr;
    void *interrupt_data = nullptr;
    bool interrupt_callback_added = false;
    std::unordered_map<const js185::JSClass *, std::unique_ptr<ClassInfo>> classes;
    std::unordered_map<const ::JSClass *, ClassInfo *> by_plain;
    std::unordered_map<const ::JSClass *, std::unique_ptr<js185::JSClass>> foreign;

    Engine() = default;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    /* Destroys the real context (its last collection runs every finalizer
     * still due, with this engine still reachable); idempotent. */
    void teardown();
    ~Engine() { teardown(); }

    /* What may forbid allocating: no context, shutting down, inside a
     * finalizer, inside a collection.  Each setter keeps the gate. */
    void set_context(::JSContext *c)
    {
        cx = c;
        update_gate();
    }
    void begin_shutdown()
    {
        shutting_down_ = true;
        update_gate();
    }
    void enter_finalizer()
    {
        finalizing_++;
        update_gate();
    }
    void leave_finalizer()
    {
        finalizing_--;
        update_gate();
    }
    void set_collecting(bool on)
    {
        collecting_ = on;
        update_gate();
    }
    bool shutting_down() const { return shutting_down_; }
    bool finalizing() const { return finalizing_ > 0; }
    bool collecting() const { return collecting_; }
    /* False in the usual case, when none of the above forbids allocating:
     * may_allocate then reads one flag. */
    bool gate() const { return gate_; }

    /* The live context records, oldest first.  Each change goes through a
     * setter below, which forgets record_for's recent answer. */
    const std::vector<JSContext *> &records() const { return records_; }
    void add_record(JSContext *rec)
    {
        records_.push_back(rec);
        forget_recent_record();
    }
    /* Takes rec out of the records; false when it is not one. */
    bool remove_record(JSContext *rec);
    /* Gives rec the global g. */
    void set_global(JSContext *rec, ::JSObject *g)
    {
        rec->global = g;
        forget_recent_record();
    }
    /* record_for's recent answer for an object of realm, or null. */
    JSContext *recent_record_of(JS::Realm *realm) const
    {
        return realm == recent_realm_ ? recent_record_ : nullptr;
    }
    /* Remembers rec as the record of objects of realm (rec's global's). */
    void remember_record(JS::Realm *realm, JSContext *rec)
    {
        recent_realm_ = realm;
        recent_record_ = rec;
    }

private:
    void update_gate() { gate_ = !cx || shutting_down_ || finalizing_ > 0 || collecting_; }
    void forget_recent_record() { remember_record(nullptr, nullptr); }

    std::vector<JSContext *> records_;
    /* The last answer of record_for for an object found by its global: the
     * realm of that global and its record.  Forgotten whenever a record is
     * made, destroyed or given a global, so it stays the answer a search of
     * the records would give; the record traces its global, so the realm
     * cannot die and its address be reused meanwhile. */
    JS::Realm *recent_realm_ = nullptr;
    JSContext *recent_record_ = nullptr;
    int finalizing_ = 0;      /* inside a 1.8.5 finalizer */
    bool collecting_ = false; /* between a collection's begin and end */
    bool shutting_down_ = false;
    bool gate_ = true;
};

/* ---- engine state (runtime.cpp) ---- */

/* The engine of this thread (runtime.cpp owns it).  Every layer call reads
 * it, so it is a plain thread variable of the initial-exec model: one load,
 * no call into the dynamic linker.  The limit of that model: its variables
 * live in the static TLS block made when the program starts.  A library
 * loaded with the program (hosts link libjs185) is always given room there;
 * one loaded later by dlopen takes its room from glibc's small surplus of
 * static TLS, shared by every such library, and dlopen fails ("cannot
 * allocate memory in static TLS block") once it is used up.  This one
 * pointer is all libjs185 puts there: keep it so. */
extern __thread Engine *t_engine __attribute__((tls_model("initial-exec")));

/* The engine of this thread, or null before JS_NewRuntime. */
inline Engine *engine() { return t_engine; }
/* Makes the engine of this thread if it does not exist; null on failure. */
Engine *ensure_engine();
/* record_for when the engine's recent answer does not serve. */
JSContext *find_record_for(::JSObject *obj);
/* True while cx is a live record (or the fallback). */
bool record_live(JSContext *cx);
/* The object whose realm a call with no object of its own enters. */
::JSObject *home_of(JSContext *cx);

/* ---- collection, stress and value scopes (roots.cpp) ---- */

/* N of JS185_GC_STRESS=N (0: off). */
extern std::atomic<unsigned> g_stress_interval;
/* Counts one allocating call for the stress switch; collects on every N-th. */
void stress_tick(Engine *e);

/* True while a collection runs.  Asking the engine is a call through its
 * thread storage, made on every layer call; the collection callback's flag
 * answers first, and the engine confirms only when the flag is set, so a
 * collection that never reported its end would cost time, not a wrong answer.
 * (Host code runs inside a collection only in finalizers, which are counted
 * on their own.) */
inline bool heap_busy(const Engine *e) { return e->collecting() && JS::RuntimeHeapIsBusy(); }

/* True when a call may allocate now (not inside a collection or finalizer).
 * Also counts the call for the stress switch and may collect first.
 * e is the engine of this thread (callers have it already).  Inline: every
 * allocating layer call asks. */
inline bool may_allocate(Engine *e)
{
    if (!e)
        return false;
    if (e->gate() && (!e->cx || e->shutting_down() || e->finalizing() || heap_busy(e)))
        return false;
    if (g_stress_interval.load(std::memory_order_relaxed) != 0)
        stress_tick(e);
    return true;
}
inline bool may_allocate() { return may_allocate(engine()); }
/* True when a collection may run now. */
bool may_collect();
/* A full collection, if one may run. */
void collect_now();
/* Keeps v alive until the innermost open bracket closes.  Inline: most
 * calls that return a value hand it out, several per request. */
inline void hand_out(const JS::Value &v)
{
    Engine *e = engine();
    if (e && v.isGCThing())
        e->handouts.push_back(v);
}
inline ::JSObject *hand_out(::JSObject *o)
{
    if (o)
        hand_out(JS::ObjectValue(*o));
    return o;
}
inline ::JSString *hand_out(::JSString *s)
{
    if (s)
        hand_out(JS::StringValue(s));
    return s;
}
void open_bracket(Engine *e, bool request);
void close_bracket(Engine *e, bool request);
void trace_layer_roots(::JSTracer *trc, void *data);
void gc_callback(::JSContext *cx, JSGCStatus status, JS::GCReason reason, void *data);
void read_stress_switch();

/* The realm of obj, read inline from its shape: the layer's calls ask for
 * the realm of the object they work on, several times a request, and the
 * engine's JS::GetObjectRealmOrNull is a call that also rules out
 * cross-compartment wrappers, which have no realm of their own.  There are
 * none here: every global the layer makes shares the system global's
 * compartment. */
inline JS::Realm *realm_of(::JSObject *obj) { return js::GetNonCCWObjectRealm(obj); }

/* The record to hand a hook or finalizer working on obj: the record whose
 * global is obj's global, else the latest live one, else the fallback.
 * Inline with the recent answer: every native and hook asks. */
inline JSContext *record_for(::JSObject *obj)
{
    Engine *e = engine();
    if (e && obj && !e->shutting_down() && !heap_busy(e))
        if (JSContext *rec = e->recent_record_of(realm_of(obj)))
            return rec;
    return find_record_for(obj);
}

/* Enters target's realm for the length of a layer call, as JSAutoRealm
 * does, but leaves the context alone when it is in that realm already: the
 * objects a native or hook works on are nearly always of the realm it runs
 * in, and entering and leaving cost two calls into the engine per call. */
class RealmEntry {
public:
    RealmEntry(::JSContext *cx, ::JSObject *target) : cx_(cx)
    {
        if (js::GetContextRealm(cx) != realm_of(target)) {
            old_ = JS::EnterRealm(cx, target);
            entered_ = true;
        }
    }
    ~RealmEntry()
    {
        if (entered_)
            JS::LeaveRealm(cx_, old_);
    }
    RealmEntry(const RealmEntry &) = delete;
    RealmEntry &operator=(const RealmEntry &) = delete;

private:
    ::JSContext *cx_;
    JS::Realm *old_ = nullptr;
    bool entered_ = false;
};

/* A native or hook running with context record rec: a value scope, a hook
 * level, and rec as the record a collection inside it hands finalizers. */
struct HookScope {
    explicit HookScope(JSContext *rec) : e(engine()), outer(e->running)
    {
        open_bracket(e, false);
        e->hook_depth++;
        e->running = rec;
    }
    ~HookScope()
    {
        e->running = outer;
        e->hook_depth--;
        close_bracket(e, false);
    }
    Engine *const e;
    JSContext *const outer;
    HookScope(const HookScope &) = delete;
    HookScope &operator=(const HookScope &) = delete;
};

/* A script-running call (JS_EvaluateScript, the JS_CallFunction family)
 * under way: JS_IsRunning is true for its length. */
struct RunScope {
    explicit RunScope(Engine *engine) : e(engine) { e->run_depth++; }
    ~RunScope() { e->run_depth--; }
    Engine *const e;
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;
};

/* rec as the record whose code runs, for the length of a host's call that
 * runs script or collects (null leaves the current one). */
class RunningAs {
public:
    RunningAs(Engine *e, JSContext *rec) : e_(e), outer_(e->running)
    {
        if (rec)
            e->running = rec;
    }
    ~RunningAs() { e_->running = outer_; }
    RunningAs(const RunningAs &) = delete;
    RunningAs &operator=(const RunningAs &) = delete;

private:
    Engine *e_;
    JSContext *outer_;
};

/* ---- classes (classes.cpp) ---- */

/* The record of clasp, made on first use. */
ClassInfo *class_info(js185::JSClass *clasp);
/* True when the layer runs every hook clasp sets; else reports an error
 * naming caller, the class and the hook, and returns false. */
bool class_supported(JSContext *cx, js185::JSClass *clasp, const char *caller);
/* The record behind a layer-made object (plain, global or proxy), or null. */
ClassInfo *info_of(::JSObject *obj);
/* JS_GetPropertyById, with instances of hooked classes sent straight to their handler. */
bool get_property(::JSContext *cx, JS::HandleObject obj, JS::HandleId id,
                  JS::MutableHandleValue vp);
/* A new instance of info with the given prototype (proxy when the class has hooks). */
::JSObject *new_instance(::JSContext *cx, ClassInfo *info, JS::HandleObject proto);
/* Runs clasp's finalizer on obj with a context record. */
void run_finalizer(ClassInfo *info, ::JSObject *obj);
/* The proto registered for clasp on obj's global by JS_InitClass, or null. */
::JSObject *registered_proto(::JSContext *cx, ::JSObject *global, ClassInfo *info);
bool register_proto(::JSContext *cx, ::JSObject *global, ClassInfo *info, JS::HandleObject proto);

/* Runs a 1.8.5 getter op or getProperty hook on self, id and the slot, as a
 * hook (value scope, the context record of self's global); a pending
 * exception it leaves after succeeding is reported.  False when it failed. */
bool run_get_op(::JSContext *cx, JSPropertyOp op, JS::HandleObject self, jsid id,
                JS::MutableHandleValue slot);
/* The same for a setter op or setProperty hook (strict is false: see jsapi.h). */
bool run_set_op(::JSContext *cx, JSStrictPropertyOp op, JS::HandleObject self, jsid id,
                JS::MutableHandleValue slot);

/* ---- properties (objects.cpp) ---- */

/* Defines one property with 1.8.5's meaning of getter, setter (null: the
 * class's hook) and attrs; its ops (own or the class's) receive the tiny id
 * *tinyid, or the name when tinyid is null.  With a tiny id, id must live as
 * long as the runtime (the class record keeps the tiny id by key). */
bool define_one(::JSContext *cx, JS::HandleObject obj, JS::HandleId id, JS::HandleValue value,
                JSPropertyOp getter, JSStrictPropertyOp setter, unsigned attrs,
                const int32_t *tinyid);

/* Defines each entry of a 1.8.5 property or function table (null: none). */
bool define_property_specs(::JSContext *cx, JS::HandleObject obj, JSPropertySpec *ps);
bool define_function_specs(::JSContext *cx, JS::HandleObject obj, JSFunctionSpec *fs);

/* ---- natives (natives.cpp) ---- */

bool trampoline(::JSContext *cx, unsigned argc, JS::Value *vp);
/* A function object running `call` through the trampoline. */
::JSFunction *make_native(::JSContext *cx, JSNative call, unsigned nargs, unsigned flags102,
                          const char *name);

/* ---- errors (errors.cpp) ---- */

/* True while a script runs: a script-running call, native or hook is open. */
bool script_running(const Engine *e);
/* After a failed call that runs no script of its own: when no script runs,
 * reports and clears an error raised outside script code (it has no stack),
 * and leaves one thrown by script code or set by the host pending, as
 * 1.8.5 did; while a script runs, leaves it pending. */
void settle_failure(JSContext *cx);
/* After a failed script-running call (evaluate, compile, the call family):
 * when no script runs, reports the pending exception through cx's reporter
 * and clears it, unless cx has JSOPTION_DONT_REPORT_UNCAUGHT; while a
 * script runs, leaves it pending. */
void settle_run_failure(JSContext *cx);
/* Reports the pending exception through cx's reporter and clears it. */
bool report_pending(JSContext *cx);
/* Code that eval and Function run is named "FILE line N > eval" (or "...
 * > Function") by 102; 1.8.5 gave it its caller's file, its lines counted
 * from the caller's line N.  Rewrites file and line so, through every level
 * of nesting; a Function body is placed at the line that made it. */
void map_eval_location(std::string &file, unsigned &line);
/* The stack of an exception as text, a frame a line (host_extras.cpp); false
 * when it has none. */
bool stack_text(::JSContext *c, const JS::ExceptionStack &exn, std::string &out);
/* While it lives, JS185_GetErrorStack gives *stack (null: no stack). */
struct ReportStackScope {
    explicit ReportStackScope(const std::string *stack);
    ~ReportStackScope();
    ReportStackScope(const ReportStackScope &) = delete;
    ReportStackScope &operator=(const ReportStackScope &) = delete;

private:
    const std::string *outer_; /* the report this one is nested in, if any */
};
/* Clears the pending exception, telling the ignored-exception hook of it;
 * false when none was pending. */
bool ignore_pending(JSContext *cx);

/* Runs f(rec), a call of a 1.8.5 hook or native on self, as a hook: a value
 * scope, rec the context record of self's global; a pending exception it
 * leaves after succeeding is reported.  False when it failed. */
template <typename F>
bool run_hook(::JSContext *cx, ::JSObject *self, F f)
{
    JSContext *rec = record_for(self);
    JSBool ok;
    {
        HookScope scope(rec);
        ok = f(rec);
    }
    if (!ok)
        return false;
    // JS_TRUE with an exception left pending: the hook meant success.
    if (::JS_IsExceptionPending(cx))
        ignore_pending(rec);
    return true;
}

/* ---- conversions ---- */

/*
 * Values cross between 1.8.5's encoding (jsval, what natives, hooks, roots
 * and out-parameters hold) and 102's (JS::Value) here and nowhere else.
 * Doubles, int32s and the 47-bit payload agree; the tags differ:
 *
 *   type        102 tag  1.8.5 tag
 *   int32       1FFF1    1FFF1
 *   boolean     1FFF2    1FFF3
 *   undefined   1FFF3    1FFF2
 *   null        1FFF4    1FFF6
 *   magic       1FFF5    1FFF4 (payload: why ^ JS_IS_CONSTRUCTING)
 *   string      1FFF6    1FFF5
 *   object      1FFFC    1FFF7
 *   symbol, private GC thing, BigInt, extended primitive (1FFF7, 1FFF8,
 *   1FFF9, 1FFFB): 1FFF4 with the cell's address | kind (jsapi.h)
 *
 * A double is one compare; every other value one table load and an xor of
 * its tag bits, except the rare ones (magic, the kinds 1.8.5 has not, and a
 * 1.8.5 boolean, whose payload must become 0 or 1), which take a call.
 */
namespace detail {
constexpr uint64_t kMaxDoubleBits = (uint64_t(0x1FFF0) << 47) | 0xFFFFFFFFu;
/* Marks a tag the table cannot convert by an xor. */
constexpr uint64_t kSlow = ~uint64_t(0);
constexpr uint64_t tag_xor(uint64_t a, uint64_t b) { return (a ^ b) << 47; }
/* Indexed by the low four bits of a 102 tag. */
constexpr uint64_t kToJsval[16] = {kSlow,                     /* 0: not a tag (a NaN's payload) */
                                   0,                         /* int32 */
                                   tag_xor(0x1FFF2, 0x1FFF3), /* boolean */
                                   tag_xor(0x1FFF3, 0x1FFF2), /* undefined */
                                   tag_xor(0x1FFF4, 0x1FFF6), /* null */
                                   kSlow,                     /* magic */
                                   tag_xor(0x1FFF6, 0x1FFF5), /* string */
                                   kSlow,
                                   kSlow,
                                   kSlow,
                                   kSlow,
                                   kSlow, /* symbol, private, BigInt, -, extended */
                                   tag_xor(0x1FFFC, 0x1FFF7), /* object */
                                   kSlow,
                                   kSlow,
                                   kSlow};
/* Indexed by the low four bits of a 1.8.5 tag. */
constexpr uint64_t kToValue[16] = {kSlow,                     /* 0: not a tag */
                                   0,                         /* int32 */
                                   tag_xor(0x1FFF2, 0x1FFF3), /* undefined */
                                   kSlow, /* boolean: the payload is made 0 or 1 (in V) */
                                   kSlow, /* magic */
                                   tag_xor(0x1FFF5, 0x1FFF6), /* string */
                                   tag_xor(0x1FFF6, 0x1FFF4), /* null */
                                   tag_xor(0x1FFF7, 0x1FFFC), /* object */
                                   kSlow,
                                   kSlow,
                                   kSlow,
                                   kSlow,
                                   kSlow,
                                   kSlow,
                                   kSlow,
                                   kSlow}; /* no 1.8.5 type */
/* The rare cases (values.cpp). */
__attribute__((visibility("hidden"))) jsval to_jsval_slow(uint64_t bits);
__attribute__((visibility("hidden"))) uint64_t to_value_slow(jsval v);
} // namespace detail

/* v in 1.8.5's encoding. */
inline jsval J(const JS::Value &v)
{
    uint64_t bits = v.asRawBits();
    if (bits <= detail::kMaxDoubleBits)
        return bits;
    uint64_t x = detail::kToJsval[(bits >> 47) & 15];
    if (__builtin_expect(x != detail::kSlow, 1))
        return bits ^ x;
    return detail::to_jsval_slow(bits);
}
/* v in 102's encoding; a jsval with no 1.8.5 type is undefined. */
inline JS::Value V(jsval v)
{
    if (v <= detail::kMaxDoubleBits)
        return JS::Value::fromRawBits(v);
    uint64_t x = detail::kToValue[(v >> 47) & 15];
    if (__builtin_expect(x != detail::kSlow, 1))
        return JS::Value::fromRawBits(v ^ x);
    // 1.8.5 reads a boolean's low 32 bits; 102's payload must be 0 or 1.
    if ((v >> 47) == JS185_TAG_BOOLEAN)
        return JS::BooleanValue(uint32_t(v) != 0);
    return JS::Value::fromRawBits(detail::to_value_slow(v));
}
/* Copies n values each way. */
inline void to_jsvals(const JS::Value *from, jsval *to, size_t n)
{
    for (size_t i = 0; i < n; i++)
        to[i] = J(from[i]);
}

/* A native's vp, or any run of values handed to 1.8.5 code, in 1.8.5's
 * encoding: on the stack for the usual few, on the heap beyond. */
class JsvalFrame {
public:
    explicit JsvalFrame(size_t n)
    {
        if (n > kInline) {
            heap_ = std::make_unique<jsval[]>(n);
            data_ = heap_.get();
        }
    }
    jsval *data() { return data_; }
    JsvalFrame(const JsvalFrame &) = delete;
    JsvalFrame &operator=(const JsvalFrame &) = delete;

private:
    static constexpr size_t kInline = 10;
    jsval inline_[kInline];
    jsval *data_ = inline_;
    std::unique_ptr<jsval[]> heap_;
};

/* Ids: 102's string and non-negative int keys have 1.8.5's bits. */
inline JS::PropertyKey K(jsid id) { return JS::PropertyKey::fromRawBits((uintptr_t)id); }
inline jsid I(const JS::PropertyKey &k) { return (jsid)k.asRawBits(); }

/* JS_EvaluateScript of src, the script's characters (eval.cpp). */
JSBool evaluate_chars(JSContext *cx, JSObject *obj, const std::u16string &src, const char *filename,
                      uintN lineno, jsval *rval);

/* ---- C strings (text.cpp) ---- */

/* What 1.8.5 reported of a C string that did not convert: its error number
 * (js.msg) and the argument of the message; number 0 is none. */
enum TextError : unsigned {
    kBufferTooSmall = 202, /* InternalError: buffer too small */
    kBadSurrogate = 203,   /* TypeError: bad surrogate character {0} */
    kCharTooLarge = 204,   /* TypeError: UTF-8 character {0} too large */
    kMalformedUtf8 = 205,  /* TypeError: malformed UTF-8 character sequence at offset {0} */
};
struct TextFault {
    unsigned number = 0;
    std::string arg;
    explicit operator bool() const { return number != 0; }
};
/* True once JS_SetCStringsAreUTF8 was called: C strings are UTF-8, else Latin-1. */
bool cstrings_utf8();
bool all_ascii(const char *bytes, size_t n);
/* True when bytes read as UTF-8 as 1.8.5 read it. */
bool utf8_valid(const std::string &bytes);
/* n bytes of a C string as the engine's characters; on a fault, out holds
 * the characters read before it. */
void inflate(const char *bytes, size_t n, std::u16string &out, TextFault &fault);
/* The same, with a fault reported as 1.8.5 did (report_text_fault); false then. */
bool inflate(JSContext *cx, const char *bytes, size_t n, std::u16string &out);
/* n characters as a C string. */
void deflate(const char16_t *chars, size_t n, std::string &out, TextFault &fault);
/* The characters of str. */
bool string_chars(::JSContext *c, ::JSString *str, std::u16string &out);
/* Text the engine gave as UTF-8 (a report's message, a stack) as a C string. */
std::string cstring_of_utf8(const char *utf8);
/* The atom of an n-byte name read as a C string (pinned when pin); a fault
 * is reported through cx as 1.8.5 reported it. */
::JSString *atomize_cstring(::JSContext *c, JSContext *cx, const char *name, size_t n, bool pin);
/* Raises what 1.8.5 raised for fault (errors.cpp): inside a native or hook a
 * pending TypeError (InternalError for kBufferTooSmall), elsewhere a report
 * to cx's reporter (flags JSREPORT_ERROR, the error's number, no place). */
void report_text_fault(JSContext *cx, const TextFault &fault);

/* The property key of a name, read as a C string (text.cpp). */
bool name_to_id(::JSContext *cx, const char *name, JS::MutableHandleId id);

} // namespace js185

#endif
