/*
 * classes.cpp -- 1.8.5 classes over 102: the class records, instances with a
 * private slot (hook_handler.h runs the hooks on instances), refusal of the
 * hooks the layer cannot run, finalizers with the collecting context,
 * JS_InitClass and the class queries.
 *
 *     JSObject *proto = JS_InitClass(cx, global, NULL, &my_class, my_ctor, 0,
 *                                    my_props, my_methods, NULL, NULL);
 *
 * Classes whose property hooks are stubs get plain objects of
 * a 102 class made for them; classes with hooks get proxies over a plain
 * target whose prototype is the class prototype.  Prototypes are always
 * plain objects of the class: instances of it, finalized with a null private.
 */
#include "hook_handler.h"

#include <mozjs-102/js/friend/StackLimits.h>

#include <cstdio>

namespace {
/* Copied for each class with hooks, which gives it its own name. */
const JSClass kProxyTemplate = PROXY_CLASS_DEF("Proxy", JSCLASS_HAS_RESERVED_SLOTS(1));
} // namespace

namespace js185 {

namespace {

/* Globals: of the slots 102 leaves to the embedding, 0 holds the private and
 * 1 the object mapping class records to their prototypes. */
constexpr uint32_t kGlobalPrivateSlot = 0;
constexpr uint32_t kGlobalRegistrySlot = 1;
static_assert(JSCLASS_GLOBAL_APPLICATION_SLOTS >= 2, "globals need two slots of the embedding");

void plain_finalize(JS::GCContext *gcx, ::JSObject *obj)
{
    // ClassInfo starts with its plain class, and the global class is found
    // through the map: both lead back to the record.
    Engine *e = engine();
    if (!e)
        return;
    auto it = e->by_plain.find(JS::GetClass(obj));
    if (it != e->by_plain.end())
        run_finalizer(it->second, obj);
}

/* The name of the first hook of clasp the layer cannot run, or null.  The
 * stubs count as unset. */
const char *unsupported_hook(const js185::JSClass *c)
{
    if (c->checkAccess)
        return "checkAccess";
    if (c->xdrObject)
        return "xdrObject";
    if (c->mark)
        return "mark";
    if (c->flags & (JSCLASS_NEW_ENUMERATE | JSCLASS_NEW_RESOLVE))
        return "new enumerate or resolve";
    return nullptr;
}

/* A 102 class record for an engine class the layer did not make ("Object",
 * "Array", "Function", ...), so that JS_GetClass always answers. */
js185::JSClass *foreign_class(const ::JSClass *real)
{
    Engine *e = engine();
    auto &slot = e->foreign[real];
    if (!slot) {
        slot = std::make_unique<js185::JSClass>();
        std::memset(slot.get(), 0, sizeof(js185::JSClass));
        slot->name = real->name;
    }
    return slot.get();
}

} // namespace

ClassInfo::~ClassInfo() = default;

ClassInfo *class_info(js185::JSClass *clasp)
{
    Engine *e = engine();
    if (!e || !clasp)
        return nullptr;
    auto &slot = e->classes[clasp];
    if (slot)
        return slot.get();
    auto info = std::make_unique<ClassInfo>();
    info->clasp = clasp;
    info->name = clasp->name ? clasp->name : "Object";
    info->hooks = is_get_hook(clasp->getProperty) || is_set_hook(clasp->setProperty) ||
                  is_get_hook(clasp->delProperty) || is_get_hook(clasp->addProperty) ||
                  is_hook(clasp->resolve, JS_ResolveStub) ||
                  is_hook(clasp->enumerate, JS_EnumerateStub) ||
                  is_hook(clasp->convert, JS_ConvertStub) || clasp->call || clasp->construct ||
                  clasp->hasInstance;

    info->plain_ops.finalize = plain_finalize;
    info->plain.name = info->name.c_str();
    info->plain.flags = JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE;
    info->plain.cOps = &info->plain_ops;

    info->global_ops = JS::DefaultGlobalClassOps;
    info->global_ops.finalize = plain_finalize;
    info->global.name = info->name.c_str();
    info->global.flags = JSCLASS_GLOBAL_FLAGS | JSCLASS_FOREGROUND_FINALIZE;
    info->global.cOps = &info->global_ops;

    info->proxy = kProxyTemplate;
    info->proxy.name = info->name.c_str();
    info->handler = std::make_unique<HookHandler>(info.get());

    e->by_plain[&info->plain] = info.get();
    e->by_plain[&info->global] = info.get();
    slot = std::move(info);
    return slot.get();
}

bool class_supported(JSContext *cx, js185::JSClass *clasp, const char *caller)
{
    const char *hook = clasp ? unsupported_hook(clasp) : nullptr;
    if (!hook)
        return true;
    JS_ReportError(cx, "%s: class %s sets the %s hook, which this engine layer does not run",
                   caller, clasp->name ? clasp->name : "(unnamed)", hook);
    return false;
}

ClassInfo *info_of(::JSObject *obj)
{
    Engine *e = engine();
    if (!e || !obj)
        return nullptr;
    if (js::IsProxy(obj)) {
        const HookHandler *h = hook_handler(obj);
        return h ? h->info() : nullptr;
    }
    auto it = e->by_plain.find(JS::GetClass(obj));
    return it == e->by_plain.end() ? nullptr : it->second;
}

/* An instance of a hooked class goes straight to its handler, as the
 * engine's proxy dispatch would send it: that dispatch (the generic get,
 * the forward, the policy that this handler never refuses) costs more than
 * the trap's own work, and the module reads two properties of its instance
 * on every notification.  The recursion check is the one the dispatch made. */
bool get_property(::JSContext *cx, JS::HandleObject obj, JS::HandleId id, JS::MutableHandleValue vp)
{
    const HookHandler *h = hook_handler(obj);
    if (!h)
        return JS_GetPropertyById(cx, obj, id, vp);
    js::AutoCheckRecursionLimit recursion(cx);
    if (!recursion.check(cx))
        return false;
    JS::RootedValue receiver(cx, JS::ObjectValue(*obj));
    return h->get(cx, obj, receiver, id, vp);
}

bool define_class_tag(::JSContext *cx, JS::HandleObject obj, ClassInfo *info)
{
    JS::RootedId tag(cx, JS::GetWellKnownSymbolKey(cx, JS::SymbolCode::toStringTag));
    JS::RootedString name(cx, JS_NewStringCopyZ(cx, info->name.c_str()));
    return name && JS_DefinePropertyById(cx, obj, tag, name, JSPROP_READONLY);
}

::JSObject *new_instance(::JSContext *cx, ClassInfo *info, JS::HandleObject proto)
{
    // Object.prototype.toString names the class: a prototype of the class
    // says it; an instance made on another prototype says it itself.
    bool tag = !proto || JS::GetClass(proto) != &info->plain;
    if (!info->hooks) {
        JS::RootedObject obj(cx, JS_NewObjectWithGivenProto(cx, &info->plain, proto));
        if (!obj || (tag && !define_class_tag(cx, obj, info)))
            return nullptr;
        return obj;
    }
    JS::RootedObject target(cx, JS_NewObjectWithGivenProto(cx, nullptr, proto));
    if (!target || (tag && !define_class_tag(cx, target, info)))
        return nullptr;
    js::ProxyOptions options;
    options.setClass(&info->proxy);
    JS::RootedValue priv(cx, JS::ObjectValue(*target));
    return js::NewProxyObject(cx, info->handler.get(), priv, proto, options);
}

void run_finalizer(ClassInfo *info, ::JSObject *obj)
{
    JSFinalizeOp fin = info->clasp->finalize;
    if (!fin || fin == JS_FinalizeStub)
        return;
    Engine *e = engine();
    // The record of the code that made the collection, as in 1.8.5; else the latest one.
    JSContext *rec = e->running;
    if (!rec || (rec != e->destroying && !record_live(rec)))
        rec = record_for(nullptr);
    e->enter_finalizer();
    fin(rec, obj);
    e->leave_finalizer();
}

::JSObject *registered_proto(::JSContext *cx, ::JSObject *global, ClassInfo *info)
{
    if (!global || !JS_IsGlobalObject(global) || !info_of(global))
        return nullptr;
    JS::Value r = JS::GetReservedSlot(global, kGlobalRegistrySlot);
    if (!r.isObject())
        return nullptr;
    JS::RootedObject reg(cx, &r.toObject());
    char key[40];
    std::snprintf(key, sizeof key, "c%p", (void *)info);
    JS::RootedValue v(cx);
    if (!JS_GetProperty(cx, reg, key, &v) || !v.isObject())
        return nullptr;
    return &v.toObject();
}

bool register_proto(::JSContext *cx, ::JSObject *global, ClassInfo *info, JS::HandleObject proto)
{
    if (!global || !JS_IsGlobalObject(global) || !info_of(global))
        return false;
    JS::RootedObject g(cx, global);
    JS::Value r = JS::GetReservedSlot(global, kGlobalRegistrySlot);
    JS::RootedObject reg(cx);
    if (r.isObject()) {
        reg = &r.toObject();
    } else {
        reg = JS_NewObjectWithGivenProto(cx, nullptr, nullptr);
        if (!reg)
            return false;
        JS::SetReservedSlot(g, kGlobalRegistrySlot, JS::ObjectValue(*reg));
    }
    char key[40];
    std::snprintf(key, sizeof key, "c%p", (void *)info);
    return JS_DefineProperty(cx, reg, key, proto, 0);
}

/* ---- the 1.8.5 calls ------------------------------------------------------------ */

JSBool JS_PropertyStub(JSContext *cx, JSObject *obj, jsid id, jsval *vp) { return JS_TRUE; }

JSBool JS_StrictPropertyStub(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp)
{
    return JS_TRUE;
}

JSBool JS_EnumerateStub(JSContext *cx, JSObject *obj) { return JS_TRUE; }
JSBool JS_ResolveStub(JSContext *cx, JSObject *obj, jsid id) { return JS_TRUE; }
JSBool JS_ConvertStub(JSContext *cx, JSObject *obj, JSType type, jsval *vp) { return JS_TRUE; }
void JS_FinalizeStub(JSContext *cx, JSObject *obj) {}

namespace {

/* JS_InitClass's work once the class is known to be supported. */
::JSObject *init_class(Engine *e, JSObject *obj, JSObject *parent_proto, JSClass *clasp,
                       JSNative constructor, uintN nargs, JSPropertySpec *ps, JSFunctionSpec *fs,
                       JSPropertySpec *static_ps, JSFunctionSpec *static_fs)
{
    ::JSContext *c = e->cx;
    RealmEntry ar(c, obj);
    ClassInfo *info = class_info(clasp);
    JS::RootedObject target(c, obj);
    JS::RootedObject parent(c, parent_proto);
    if (!parent)
        parent = JS::GetRealmObjectPrototype(c);
    if (!parent)
        return nullptr;
    JS::RootedObject proto(c, JS_NewObjectWithGivenProto(c, &info->plain, parent));
    if (!proto)
        return nullptr;
    JS::RootedObject ctor(c, proto);
    if (constructor) {
        ::JSFunction *fun = make_native(c, constructor, nargs, ::JSFUN_CONSTRUCTOR, clasp->name);
        if (!fun)
            return nullptr;
        ctor = ::JS_GetFunctionObject(fun);
        js::SetFunctionNativeReserved(ctor, 1, JS::PrivateValue(info));
        if (!JS_LinkConstructorAndPrototype(c, ctor, proto))
            return nullptr;
        // As in 1.8.5, the prototype's constructor runs no class hook.
        JS::RootedId cid(c);
        JS::RootedValue cv(c, JS::ObjectValue(*ctor));
        if (info->hooks &&
            (!name_to_id(c, "constructor", &cid) ||
             !define_one(c, proto, cid, cv, JS_PropertyStub, JS_StrictPropertyStub, 0, nullptr)))
            return nullptr;
    }
    if (!define_class_tag(c, proto, info))
        return nullptr;
    if (!JS_DefineProperty(c, target, clasp->name, ctor, 0))
        return nullptr;
    if (!define_property_specs(c, proto, ps) || !define_function_specs(c, proto, fs) ||
        !define_property_specs(c, ctor, static_ps) || !define_function_specs(c, ctor, static_fs))
        return nullptr;
    register_proto(c, JS::GetNonCCWObjectGlobal(obj), info, proto);
    return hand_out(proto.get());
}

} // namespace

JSObject *JS_InitClass(JSContext *cx, JSObject *obj, JSObject *parent_proto, JSClass *clasp,
                       JSNative constructor, uintN nargs, JSPropertySpec *ps, JSFunctionSpec *fs,
                       JSPropertySpec *static_ps, JSFunctionSpec *static_fs)
{
    Engine *e = engine();
    if (!cx || !e || !obj || !clasp || !clasp->name || !may_allocate(e))
        return nullptr;
    if (!class_supported(cx, clasp, "JS_InitClass"))
        return nullptr;
    ::JSObject *proto =
        init_class(e, obj, parent_proto, clasp, constructor, nargs, ps, fs, static_ps, static_fs);
    if (!proto)
        settle_failure(cx);
    return proto;
}

JSObject *JS_NewObject(JSContext *cx, JSClass *clasp, JSObject *proto, JSObject *parent)
{
    Engine *e = engine();
    if (!e || !may_allocate(e))
        return nullptr;
    ::JSContext *c = e->cx;
    ::JSObject *anchor = parent ? parent : proto ? proto : home_of(cx);
    RealmEntry ar(c, anchor);
    JS::RootedObject p(c, proto);
    if (!clasp) {
        if (!p)
            p = JS::GetRealmObjectPrototype(c);
        return hand_out(JS_NewObjectWithGivenProto(c, nullptr, p));
    }
    if (!class_supported(cx, clasp, "JS_NewObject"))
        return nullptr;
    ClassInfo *info = class_info(clasp);
    if (!p)
        p = registered_proto(c, JS::CurrentGlobalOrNull(c), info);
    if (!p)
        p = JS::GetRealmObjectPrototype(c);
    return hand_out(new_instance(c, info, p));
}

JSObject *JS_NewObjectForConstructor(JSContext *cx, const jsval *vp)
{
    Engine *e = engine();
    if (!e || !vp || !V(vp[0]).isObject() || !may_allocate(e))
        return nullptr;
    ::JSContext *c = e->cx;
    JS::RootedObject callee(c, &V(vp[0]).toObject());
    RealmEntry ar(c, callee);
    ClassInfo *info = nullptr;
    if (JS_IsNativeFunction(callee, trampoline)) {
        JS::Value slot = js::GetFunctionNativeReserved(callee, 1);
        if (slot.isDouble())
            info = static_cast<ClassInfo *>(slot.toPrivate());
    }
    JS::RootedValue pv(c);
    if (!JS_GetProperty(c, callee, "prototype", &pv))
        return nullptr;
    JS::RootedObject proto(c, pv.isObject() ? &pv.toObject() : JS::GetRealmObjectPrototype(c));
    if (!info)
        return hand_out(JS_NewObjectWithGivenProto(c, nullptr, proto));
    return hand_out(new_instance(c, info, proto));
}

JSObject *JS_ConstructObject(JSContext *cx, JSClass *clasp, JSObject *proto, JSObject *parent)
{
    Engine *e = engine();
    if (!e || !may_allocate(e))
        return nullptr;
    ::JSContext *c = e->cx;
    ::JSObject *anchor = parent ? parent : home_of(cx);
    RealmEntry ar(c, anchor);
    JS::RootedObject global(c, JS::CurrentGlobalOrNull(c));
    JS::RootedValue ctor(c);
    const char *name = clasp && clasp->name ? clasp->name : "Object";
    if (JS_GetProperty(c, global, name, &ctor) && ctor.isObject() &&
        JS::IsConstructor(&ctor.toObject())) {
        JS::RootedObject made(c);
        if (JS::Construct(c, ctor, JS::HandleValueArray::empty(), &made)) {
            if (proto) {
                JS::RootedObject p(c, proto);
                JS_SetPrototype(c, made, p);
            }
            return hand_out(made.get());
        }
        settle_failure(cx);
        return nullptr;
    }
    ::JS_ClearPendingException(c);
    return JS_NewObject(cx, clasp, proto, parent);
}

namespace {

/* JS_GetClass of an object that is no instance of a hooked class; apart,
 * so that the hooked instance's answer costs no frame of its own. */
__attribute__((noinline)) JSClass *class_of_other(::JSObject *obj)
{
    if (ClassInfo *info = info_of(obj))
        return info->clasp;
    return foreign_class(JS::GetClass(obj));
}

/* JS_GetPrivate of an object that is no instance of a hooked class. */
__attribute__((noinline)) void *private_of_other(::JSObject *obj)
{
    JS::Value v;
    if (js::IsProxy(obj) || !info_of(obj))
        return nullptr;
    if (JS_IsGlobalObject(obj))
        v = JS::GetReservedSlot(obj, kGlobalPrivateSlot);
    else
        v = JS::GetReservedSlot(obj, 0);
    return v.isDouble() ? v.toPrivate() : nullptr;
}

} // namespace

JSClass *JS_GetClass(JSContext *cx, JSObject *obj)
{
    if (!obj || !engine())
        return nullptr;
    // Instances of hooked classes first, without a call: the module asks
    // the class of its own instance on every request.
    if (const HookHandler *h = hook_handler(obj))
        return h->info()->clasp;
    return class_of_other(obj);
}

JSBool JS_InstanceOf(JSContext *cx, JSObject *obj, JSClass *clasp, jsval *argv)
{
    if (obj && clasp && JS_GetClass(cx, obj) == clasp)
        return JS_TRUE;
    if (argv && cx) {
        JSClass *got = obj ? JS_GetClass(cx, obj) : nullptr;
        JS_ReportError(cx, "%s expected, got %s", clasp && clasp->name ? clasp->name : "object",
                       got && got->name ? got->name : "null");
    }
    return JS_FALSE;
}

void *JS_GetInstancePrivate(JSContext *cx, JSObject *obj, JSClass *clasp, jsval *argv)
{
    if (!JS_InstanceOf(cx, obj, clasp, argv))
        return nullptr;
    return JS_GetPrivate(cx, obj);
}

void *JS_GetPrivate(JSContext *cx, JSObject *obj)
{
    if (!obj)
        return nullptr;
    // The module reads its own (hooked) instance's private on every request.
    if (hook_handler(obj)) {
        JS::Value v = js::GetProxyReservedSlot(obj, 0);
        return v.isDouble() ? v.toPrivate() : nullptr;
    }
    return private_of_other(obj);
}

JSBool JS_SetPrivate(JSContext *cx, JSObject *obj, void *data)
{
    if (!obj || !info_of(obj))
        return JS_FALSE;
    JS::Value v = JS::PrivateValue(data);
    if (js::IsProxy(obj))
        js::SetProxyReservedSlot(obj, 0, v);
    else if (JS_IsGlobalObject(obj))
        JS::SetReservedSlot(obj, kGlobalPrivateSlot, v);
    else
        JS::SetReservedSlot(obj, 0, v);
    return JS_TRUE;
}

} // namespace js185
