/*
 * test_extension.cpp -- the tests' extension (see test_extension.h).
 *
 *     test_extension_load(*world);
 *     js.eval("var p = new Probe();", "probe.js");
 */
#include "test_extension.h"

namespace {

// These process-wide counts are never reset here: made and finalized only grow, so a test has to
// compare with a reading taken before it acted.
int entry_calls = 0;
bool make_helpers = false;
int made = 0, finalized = 0, rooted = 0;
std::vector<ExtensionCall> calls;
// Also serves as the set-up-once mark: while it is null the entry point registers the classes,
// afterwards it returns early.
t_class *ext_class = nullptr;
t_class *probe_record_class = nullptr;
// Getter from the most recent "jsextension". A "notify" message carries no JSContext, so
// probe_notify asks this one for it.
test_getter latest_getter = nullptr;

JSPropertySpec helper_props[] = {
    {"alpha", 1, JSPROP_ENUMERATE, nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr},
};

// The t_object header comes first because the host allocates the record and handles it as a
// t_object, while this file casts the same address to t_probe.
struct t_probe {
    t_object ob;
    t_object *patcher;
    jsval patcherval; /* a value root while not JSVAL_NULL */
};

// Each half tests its own field and clears it, so a second call does nothing. The patcher's "free"
// and the finalizer can therefore both come here, in either order, and rooted drops once per
// record.
void probe_let_go(t_probe *rec, JSContext *cx)
{
    if (rec->patcher) {
        object_detach_byptr(rec, rec->patcher);
        rec->patcher = nullptr;
    }
    if (!JSVAL_IS_NULL(rec->patcherval)) {
        // A root is known by its address, so this must be the same field that probe_construct
        // registered, and it must happen before the record's memory is freed.
        JS_RemoveValueRoot(cx, &rec->patcherval);
        rec->patcherval = JSVAL_NULL;
        --rooted;
    }
}

void *probe_notify(t_probe *rec, t_symbol *name_space, t_symbol *msg, void *sender, void *data)
{
    // gensym gives one pointer per name, so comparing pointers is enough. Other messages and other
    // senders leave the root alone.
    if (msg == gensym("free") && sender == rec->patcher)
        probe_let_go(rec, latest_getter ? latest_getter(nullptr) : nullptr);
    return nullptr;
}

void probe_finalize(JSContext *cx, JSObject *obj);

JSClass probe_jsclass = {"Probe",
                         JSCLASS_HAS_PRIVATE,
                         JS_PropertyStub,
                         JS_PropertyStub,
                         JS_PropertyStub,
                         JS_StrictPropertyStub,
                         JS_EnumerateStub,
                         JS_ResolveStub,
                         JS_ConvertStub,
                         probe_finalize,
                         JSCLASS_NO_OPTIONAL_MEMBERS};

void probe_finalize(JSContext *cx, JSObject *obj)
{
    auto *rec = static_cast<t_probe *>(JS_GetPrivate(cx, obj));
    // There is no record on the prototype that JS_InitClass makes, nor on an object whose
    // constructor failed early.
    if (!rec)
        return;
    JS_SetPrivate(cx, obj, nullptr);
    // This must precede freeobject, since the engine's root points into the record.
    probe_let_go(rec, cx);
    freeobject(&rec->ob);
    ++finalized;
}

// Needs a global "patcher" holding an object whose private is a t_object; a missing or primitive
// value fails the construction before a record is made.
JSBool probe_construct(JSContext *cx, uintN argc, jsval *vp)
{
    JSObject *obj = JS_NewObjectForConstructor(cx, vp);
    jsval pv = JSVAL_NULL;
    if (!obj || !JS_GetProperty(cx, JS_GetGlobalObject(cx), "patcher", &pv) ||
        JSVAL_IS_PRIMITIVE(pv))
        return JS_FALSE;
    auto *rec = static_cast<t_probe *>(newobject(probe_record_class));
    if (!rec)
        return JS_FALSE;
    rec->patcher = static_cast<t_object *>(JS_GetPrivate(cx, JSVAL_TO_OBJECT(pv)));
    // The field is filled before it becomes a root, so the collector never finds an unset value
    // there.
    rec->patcherval = pv;
    JS_AddValueRoot(cx, &rec->patcherval);
    ++rooted;
    object_attach_byptr(rec, rec->patcher);
    JS_SetPrivate(cx, obj, rec);
    ++made;
    JS_SET_RVAL(cx, vp, OBJECT_TO_JSVAL(obj));
    return JS_TRUE;
}

void *ext_jsextension(void *first, JSContext *cx, JSObject *global, void *fourth, void *fifth,
                      void *getter)
{
    ExtensionCall c{first,  cx, global, fourth, fifth, reinterpret_cast<test_getter>(getter),
                    nullptr};
    // Asked while the message is still being handled, so a test can compare this answer with cx
    // and with a later one.
    if (c.getter)
        c.getter_said = c.getter(nullptr);
    latest_getter = c.getter;
    calls.push_back(c);
    JS_InitClass(cx, global, nullptr, &probe_jsclass, probe_construct, 0, nullptr, nullptr, nullptr,
                 nullptr);
    if (make_helpers)
        object_new_imp(gensym("nobox"), gensym("jsprophelper"), cx, helper_props, 0, 0, 0, 0, 0, 0);
    return nullptr;
}

template <class F>
zep_method method(F fn)
{
    // Going through void (*)() lets handlers of differing signatures share one table type without
    // a function-cast warning.
    return reinterpret_cast<zep_method>(reinterpret_cast<void (*)()>(fn));
}

} // namespace

void test_extension_main(void *)
{
    // Counted before the early return, so the count rises on each load even when the classes
    // already exist.
    ++entry_calls;
    if (ext_class)
        return; // the host keeps extension classes for the whole process
    setup(&ext_class, nullptr, nullptr, sizeof(t_object), nullptr, 0);
    addmess(method(ext_jsextension), "jsextension", ZEP_MSG_CODE, 0);
    probe_record_class = class_new("testprobe", nullptr, nullptr, sizeof(t_probe), nullptr, 0);
    class_addmethod(probe_record_class, method(probe_notify), "notify", ZEP_MSG_CODE, 0);
}

void test_extension_load(zhost::World &world) { world.load_extension(test_extension_main); }

int test_extension_entry_calls() { return entry_calls; }
std::vector<ExtensionCall> &test_extension_calls() { return calls; }
void test_extension_make_helpers(bool on) { make_helpers = on; }
int probes_made() { return made; }
int probes_finalized() { return finalized; }
int probes_rooted() { return rooted; }
