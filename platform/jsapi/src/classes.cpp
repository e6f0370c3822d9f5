/*
 * classes.cpp -- 1.8.5 classes over 102: the class records, instances with a
 * private slot, proxies that run getProperty/setProperty/delProperty where
 * 1.8.5 ran them, refusal of the hooks the layer cannot run, finalizers
 * with the collecting context, JS_InitClass and the class queries.
 *
 *     JSObject *proto = JS_InitClass(cx, global, NULL, &my_class, my_ctor, 0,
 *                                    my_props, my_methods, NULL, NULL);
 *
 * Classes whose property hooks are stubs get plain objects of
 * a 102 class made for them; classes with hooks get proxies over a plain
 * target whose prototype is the class prototype.  Prototypes are always
 * plain objects of the class: instances of it, finalized with a null private.
 */
#include "layer.h"

#include <mozjs-102/js/friend/StackLimits.h>

#include <cstdio>

namespace {
/* Copied for each class with hooks, which gives it its own name. */
const JSClass kProxyTemplate = PROXY_CLASS_DEF("Proxy", JSCLASS_HAS_RESERVED_SLOTS(1));
}  // namespace

namespace js185 {

namespace {

const char kHookFamily = 0;
/* Globals: of the slots 102 leaves to the embedding, 0 holds the private and
 * 1 the object mapping class records to their prototypes. */
constexpr uint32_t kGlobalPrivateSlot = 0;
constexpr uint32_t kGlobalRegistrySlot = 1;
static_assert(JSCLASS_GLOBAL_APPLICATION_SLOTS >= 2, "globals need two slots of the embedding");


bool is_get_hook(JSPropertyOp op) { return op && op != JS_PropertyStub; }
bool is_set_hook(JSStrictPropertyOp op) { return op && op != JS_StrictPropertyStub; }

void plain_finalize(JS::GCContext *gcx, ::JSObject *obj) {
    // ClassInfo starts with its plain class, and the global class is found
    // through the map: both lead back to the record.
    Engine *e = engine();
    if (!e) return;
    auto it = e->by_plain.find(JS::GetClass(obj));
    if (it != e->by_plain.end()) run_finalizer(it->second, obj);
}

/* The name of the first hook of clasp the layer cannot run, or null.  The
 * stubs count as unset. */
const char *unsupported_hook(const js185::JSClass *c) {
    if (c->checkAccess) return "checkAccess";
    if (c->xdrObject) return "xdrObject";
    if (c->mark) return "mark";
    if (c->flags & (JSCLASS_NEW_ENUMERATE | JSCLASS_NEW_RESOLVE)) return "new enumerate or resolve";
    return nullptr;
}

/* A 102 class record for an engine class the layer did not make ("Object",
 * "Array", "Function", ...), so that JS_GetClass always answers. */
js185::JSClass *foreign_class(const ::JSClass *real) {
    Engine *e = engine();
    auto &slot = e->foreign[real];
    if (!slot) {
        slot = std::make_unique<js185::JSClass>();
        std::memset(slot.get(), 0, sizeof(js185::JSClass));
        slot->name = real->name;
    }
    return slot.get();
}

}  // namespace

bool run_get_op(::JSContext *cx, JSPropertyOp op, JS::HandleObject self, JS::HandleId id,
                JS::MutableHandleValue slot) {
    JSContext *rec = record_for(self);
    JSBool ok;
    {
        HookScope scope(rec);
        ok = op(rec, self, I(id), reinterpret_cast<jsval *>(slot.address()));
    }
    if (!ok) return false;
    if (::JS_IsExceptionPending(cx)) report_pending(rec);
    return true;
}

bool run_set_op(::JSContext *cx, JSStrictPropertyOp op, JS::HandleObject self, JS::HandleId id,
                JS::MutableHandleValue slot) {
    JSContext *rec = record_for(self);
    JSBool ok;
    {
        HookScope scope(rec);
        ok = op(rec, self, I(id), JS_FALSE, reinterpret_cast<jsval *>(slot.address()));
    }
    if (!ok) return false;
    if (::JS_IsExceptionPending(cx)) report_pending(rec);
    return true;
}

/* Runs a class's call or construct native on an instance as 1.8.5 ran it:
 * vp is [callee, this, arguments], `this` being JS_IS_CONSTRUCTING for new. */
bool run_class_native(::JSContext *cx, JSNative native, JS::HandleObject proxy, const JS::CallArgs &args,
                      bool constructing) {
    JS::RootedValueVector vp(cx);
    if (!vp.resize(2 + args.length())) return false;
    vp[0].setObject(*proxy);
    if (constructing)
        vp[1].setMagic(JS_IS_CONSTRUCTING);
    else
        vp[1].set(args.thisv());
    for (unsigned i = 0; i < args.length(); i++) vp[2 + i].set(int_if_int32(args[i]));
    JSContext *rec = record_for(proxy);
    JSBool ok;
    {
        HookScope scope(rec);
        ok = native(rec, args.length(), reinterpret_cast<jsval *>(vp.begin()));
    }
    if (!ok) return false;
    if (::JS_IsExceptionPending(cx)) report_pending(rec);
    if (constructing && !vp[0].isObject()) {
        JS_ReportErrorASCII(cx, "constructor did not make an object");
        return false;
    }
    args.rval().set(vp[0]);
    return true;
}

/* Symbol.hasInstance of an instance whose class has hasInstance: the hook
 * answers `v instanceof this`.  Slot 0: the class record. */
bool has_instance_native(::JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto *info = static_cast<ClassInfo *>(js::GetFunctionNativeReserved(&args.callee(), 0).toPrivate());
    if (!args.thisv().isObject()) {
        args.rval().setBoolean(false);
        return true;
    }
    JS::RootedObject self(cx, &args.thisv().toObject());
    JS::RootedValue v(cx, int_if_int32(args.get(0)));
    JSContext *rec = record_for(self);
    JSBool bp = JS_FALSE;
    JSBool ok;
    {
        HookScope scope(rec);
        ok = info->clasp->hasInstance(rec, self, reinterpret_cast<const jsval *>(v.address()), &bp);
    }
    if (!ok) return false;
    if (::JS_IsExceptionPending(cx)) report_pending(rec);
    args.rval().setBoolean(bp != JS_FALSE);
    return true;
}

/* Symbol.toPrimitive of an instance whose class has convert: the hook gets
 * the type the hint asks for and the object in the slot; a slot it leaves
 * holding an object (JS_ConvertStub) means the ordinary conversion, by
 * valueOf and toString.  Slot 0: the class record. */
bool convert_native(::JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto *info = static_cast<ClassInfo *>(js::GetFunctionNativeReserved(&args.callee(), 0).toPrivate());
    if (!args.thisv().isObject()) {
        args.rval().set(args.thisv());
        return true;
    }
    JS::RootedObject self(cx, &args.thisv().toObject());
    bool is_string = false, is_number = false;
    if (args.get(0).isString()) {
        if (!::JS_StringEqualsAscii(cx, args[0].toString(), "string", &is_string)) return false;
        if (!::JS_StringEqualsAscii(cx, args[0].toString(), "number", &is_number)) return false;
    }
    JSType type = is_string ? JSTYPE_STRING : is_number ? JSTYPE_NUMBER : JSTYPE_VOID;
    JS::RootedValue slot(cx, JS::ObjectValue(*self));
    JSContext *rec = record_for(self);
    JSBool ok;
    {
        HookScope scope(rec);
        ok = info->clasp->convert(rec, self, type, reinterpret_cast<jsval *>(slot.address()));
    }
    if (!ok) return false;
    if (::JS_IsExceptionPending(cx)) report_pending(rec);
    if (slot.isPrimitive()) {
        args.rval().set(int_if_int32(slot));
        return true;
    }
    const char *order[2] = {"valueOf", "toString"};
    if (is_string) std::swap(order[0], order[1]);
    for (const char *name : order) {
        JS::RootedValue method(cx);
        if (!JS_GetProperty(cx, self, name, &method)) return false;
        if (!method.isObject() || !JS::IsCallable(&method.toObject())) continue;
        JS::RootedValue thisv(cx, JS::ObjectValue(*self));
        if (!JS::Call(cx, thisv, method, JS::HandleValueArray::empty(), args.rval())) return false;
        if (args.rval().isPrimitive()) return true;
    }
    JS_ReportErrorASCII(cx, "can't convert %s to primitive type", info->name.c_str());
    return false;
}

/* A function running native with the class record in its slot 0. */
bool class_function(::JSContext *cx, ::JSNative native, unsigned nargs, ClassInfo *info,
                    JS::MutableHandleValue vp) {
    ::JSFunction *fun = js::NewFunctionWithReserved(cx, native, nargs, 0, nullptr);
    if (!fun) return false;
    ::JSObject *fo = ::JS_GetFunctionObject(fun);
    js::SetFunctionNativeReserved(fo, 0, JS::PrivateValue(info));
    vp.setObject(*fo);
    return true;
}

class HookHandler final : public js::ForwardingProxyHandler {
public:
    explicit HookHandler(ClassInfo *info) : js::ForwardingProxyHandler(&kHookFamily), info_(info) {}
    ClassInfo *info() const { return info_; }

    bool finalizeInBackground(const JS::Value &priv) const override { return false; }

    void finalize(JS::GCContext *gcx, ::JSObject *proxy) const override { run_finalizer(info_, proxy); }

    const char *className(::JSContext *cx, JS::HandleObject proxy) const override {
        return info_->name.c_str();
    }

    /* Instances of a class with call or construct are callable. */
    bool isCallable(::JSObject *obj) const override { return info_->clasp->call != nullptr; }
    bool isConstructor(::JSObject *obj) const override { return info_->clasp->construct != nullptr; }
    bool call(::JSContext *cx, JS::HandleObject proxy, const JS::CallArgs &args) const override {
        return run_class_native(cx, info_->clasp->call, proxy, args, false);
    }
    bool construct(::JSContext *cx, JS::HandleObject proxy, const JS::CallArgs &args) const override {
        return run_class_native(cx, info_->clasp->construct, proxy, args, true);
    }

    /* The lookups of an own property first give resolve its chance. */
    bool getOwnPropertyDescriptor(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id,
                                  JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> desc) const override {
        return resolve(cx, proxy, id) &&
               js::ForwardingProxyHandler::getOwnPropertyDescriptor(cx, proxy, id, desc);
    }
    bool has(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id, bool *bp) const override {
        return resolve(cx, proxy, id) && js::ForwardingProxyHandler::has(cx, proxy, id, bp);
    }
    bool hasOwn(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id, bool *bp) const override {
        return resolve(cx, proxy, id) && js::ForwardingProxyHandler::hasOwn(cx, proxy, id, bp);
    }

    /* A property the instance did not have: addProperty runs on its value
     * first (once, when a set adds it: see set). */
    bool defineProperty(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id,
                        JS::Handle<JS::PropertyDescriptor> desc, JS::ObjectOpResult &result) const override {
        JSPropertyOp hook = info_->clasp->addProperty;
        if (id.isSymbol() || !is_get_hook(hook) || adding_ == proxy.get() || !desc.hasValue())
            return js::ForwardingProxyHandler::defineProperty(cx, proxy, id, desc, result);
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        bool has = false;
        if (!JS_AlreadyHasOwnPropertyById(cx, target, id, &has)) return false;
        if (has) return js::ForwardingProxyHandler::defineProperty(cx, proxy, id, desc, result);
        JS::RootedValue slot(cx, int_if_int32(desc.value()));
        if (!run_get_op(cx, hook, proxy, id, &slot)) return false;
        JS::Rooted<JS::PropertyDescriptor> next(cx, desc);
        next.setValue(slot);
        return js::ForwardingProxyHandler::defineProperty(cx, proxy, id, next, result);
    }

    /* for-in, Object.keys and the like: enumerate runs first, and may define
     * the properties it stands for. */
    bool ownPropertyKeys(::JSContext *cx, JS::HandleObject proxy, JS::MutableHandleIdVector props) const override {
        return enumerate_hook(cx, proxy) && js::ForwardingProxyHandler::ownPropertyKeys(cx, proxy, props);
    }
    bool getOwnEnumerablePropertyKeys(::JSContext *cx, JS::HandleObject proxy,
                                      JS::MutableHandleIdVector props) const override {
        return enumerate_hook(cx, proxy) &&
               js::ForwardingProxyHandler::getOwnEnumerablePropertyKeys(cx, proxy, props);
    }
    bool enumerate(::JSContext *cx, JS::HandleObject proxy, JS::MutableHandleIdVector props) const override {
        return enumerate_hook(cx, proxy) && js::ForwardingProxyHandler::enumerate(cx, proxy, props);
    }

    /* As 1.8.5 read a property: found as a data property on an object of a
     * class with hooks (the instance or its prototype), that class's
     * getProperty runs on the value; found as a property with ops of its
     * own, those ran instead; found on an object of another class (such as
     * Object.prototype), nothing more runs; not found, the instance's
     * getProperty runs on undefined. */
    bool get(::JSContext *cx, JS::HandleObject proxy, JS::HandleValue receiver, JS::HandleId id,
             JS::MutableHandleValue vp) const override {
        if (id.isSymbol()) return get_symbol(cx, proxy, receiver, id, vp);
        if (!resolve(cx, proxy, id)) return false;
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(cx);
        JS::RootedObject holder(cx);
        if (!find_property(cx, target, id, &desc, &holder)) return false;
        bool self_receiver = receiver.isObject() && &receiver.toObject() == proxy;
        const js185::JSClass *cls;
        if (desc.isNothing()) {
            vp.setUndefined();
            // Through an object inheriting from the instance, a missing
            // property is that object's business.
            if (!self_receiver) return true;
            cls = info_->clasp;
        } else if (desc->isAccessorDescriptor()) {
            ::JSObject *getter = desc->getter();
            if (!getter) {
                vp.setUndefined();
                return true;
            }
            JS::RootedValue fval(cx, JS::ObjectValue(*getter));
            return JS::Call(cx, receiver, fval, JS::HandleValueArray::empty(), vp);
        } else {
            vp.set(desc->value());
            cls = hooked_class_of(holder, target);
            if (!cls) return true;
        }
        JSPropertyOp hook = cls->getProperty;
        if (!is_get_hook(hook)) return true;
        JS::RootedObject self(cx, receiver.isObject() ? &receiver.toObject() : proxy.get());
        JS::RootedValue slot(cx, int_if_int32(vp));
        if (!run_get_op(cx, hook, self, id, &slot)) return false;
        vp.set(slot);
        return true;
    }

    /* As 1.8.5 wrote a property: read-only properties are refused before
     * any hook; a property with ops of its own runs them; otherwise the
     * setProperty of the class whose object holds the property (the
     * instance's class when the write adds or shadows one) runs on the
     * value, and whatever it leaves is stored. */
    bool set(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id, JS::HandleValue v,
             JS::HandleValue receiver, JS::ObjectOpResult &result) const override {
        if (id.isSymbol() || !receiver.isObject() || &receiver.toObject() != proxy)
            return js::ForwardingProxyHandler::set(cx, proxy, id, v, receiver, result);
        if (!resolve(cx, proxy, id)) return false;
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(cx);
        JS::RootedObject holder(cx);
        if (!JS_GetPropertyDescriptorById(cx, target, id, &desc, &holder)) return false;
        const js185::JSClass *cls = info_->clasp;
        if (desc.isSome()) {
            if (desc->isAccessorDescriptor()) {
                if (!desc->setter()) return result.failGetterOnly();
                return js::ForwardingProxyHandler::set(cx, proxy, id, v, receiver, result);
            }
            if (!desc->writable()) return result.failReadOnly();
            if (const js185::JSClass *holder_cls = hooked_class_of(holder, target)) cls = holder_cls;
        }
        JS::RootedValue slot(cx, int_if_int32(v));
        // A write that adds the property: addProperty, then setProperty, as in 1.8.5.
        JSPropertyOp add = info_->clasp->addProperty;
        bool adds = is_get_hook(add) && (desc.isNothing() || holder != target);
        if (adds && !run_get_op(cx, add, proxy, id, &slot)) return false;
        JSStrictPropertyOp hook = cls->setProperty;
        if (is_set_hook(hook) && !run_set_op(cx, hook, proxy, id, &slot)) return false;
        if (!adds) return js::ForwardingProxyHandler::set(cx, proxy, id, slot, receiver, result);
        ::JSObject *outer = adding_;
        adding_ = proxy;   // the store below must not announce the property again
        bool ok = js::ForwardingProxyHandler::set(cx, proxy, id, slot, receiver, result);
        adding_ = outer;
        return ok;
    }

    /* As 1.8.5 deleted a property: a permanent own property stays; otherwise
     * the class's delProperty runs with true in the slot, and a false it
     * leaves there refuses the deletion. */
    bool delete_(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id,
                 JS::ObjectOpResult &result) const override {
        JSPropertyOp hook = info_->clasp->delProperty;
        if (id.isSymbol() || !is_get_hook(hook)) return js::ForwardingProxyHandler::delete_(cx, proxy, id, result);
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(cx);
        if (!JS_GetOwnPropertyDescriptorById(cx, target, id, &desc)) return false;
        if (desc.isSome() && !desc->configurable()) return result.failCantDelete();
        JS::RootedValue slot(cx, JS::TrueValue());
        if (!run_get_op(cx, hook, proxy, id, &slot)) return false;
        if (slot.isFalse()) return result.failCantDelete();
        return js::ForwardingProxyHandler::delete_(cx, proxy, id, result);
    }

private:
    /* Symbol-keyed ids did not exist in 1.8.5 and pass the property hooks
     * by; Symbol.hasInstance and Symbol.toPrimitive of a class with
     * hasInstance or convert are functions running those hooks. */
    bool get_symbol(::JSContext *cx, JS::HandleObject proxy, JS::HandleValue receiver, JS::HandleId id,
                    JS::MutableHandleValue vp) const {
        const js185::JSClass *c = info_->clasp;
        bool convert = c->convert && c->convert != JS_ConvertStub;
        if (c->hasInstance && id == JS::GetWellKnownSymbolKey(cx, JS::SymbolCode::hasInstance))
            return class_function(cx, has_instance_native, 1, info_, vp);
        if (convert && id == JS::GetWellKnownSymbolKey(cx, JS::SymbolCode::toPrimitive))
            return class_function(cx, convert_native, 1, info_, vp);
        return js::ForwardingProxyHandler::get(cx, proxy, receiver, id, vp);
    }

    /* Runs the class's resolve hook for id when the instance lacks it, as
     * 1.8.5 did before a lookup went on to the prototype; a hook may define
     * the property on the instance.  Not re-entered for the same id. */
    bool resolve(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id) const {
        JSResolveOp hook = info_->clasp->resolve;
        if (!hook || hook == JS_ResolveStub || id.isSymbol() || adding_ == proxy.get()) return true;
        for (const Resolving &r : resolving_)
            if (r.obj == proxy && r.id == id.get()) return true;
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        bool has = false;
        if (!JS_AlreadyHasOwnPropertyById(cx, target, id, &has)) return false;
        if (has) return true;
        JSContext *rec = record_for(proxy);
        resolving_.push_back(Resolving{proxy, id.get()});
        JSBool ok;
        {
            HookScope scope(rec);
            ok = hook(rec, proxy, I(id));
        }
        resolving_.pop_back();
        if (!ok) return false;
        if (::JS_IsExceptionPending(cx)) report_pending(rec);
        return true;
    }

    bool enumerate_hook(::JSContext *cx, JS::HandleObject proxy) const {
        JSEnumerateOp hook = info_->clasp->enumerate;
        if (!hook || hook == JS_EnumerateStub) return true;
        JSContext *rec = record_for(proxy);
        JSBool ok;
        {
            HookScope scope(rec);
            ok = hook(rec, proxy);
        }
        if (!ok) return false;
        if (::JS_IsExceptionPending(cx)) report_pending(rec);
        return true;
    }

    struct Resolving {
        ::JSObject *obj;
        JS::PropertyKey id;
    };
    /* The ids being resolved now, innermost last (one thread per engine). */
    static thread_local std::vector<Resolving> resolving_;
    /* The instance whose set is storing a property addProperty has seen. */
    static thread_local ::JSObject *adding_;

    /* The descriptor of id along obj's prototype chain and the object that
     * holds it, as JS_GetPropertyDescriptorById finds them, but asking each
     * object first whether it has id at all: building a descriptor costs more
     * than the question, and a read passes the instance's target before it
     * reaches the prototype that holds most properties. */
    static bool find_property(::JSContext *cx, JS::HandleObject obj, JS::HandleId id,
                              JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> desc,
                              JS::MutableHandleObject holder) {
        JS::RootedObject o(cx, obj);
        // The target (a plain object) rarely holds the property: ask it
        // first; further up, the descriptor is built at once.
        bool has = false;
        if (!JS_AlreadyHasOwnPropertyById(cx, o, id, &has)) return false;
        if (has) {
            holder.set(o);
            return JS_GetOwnPropertyDescriptorById(cx, o, id, desc);
        }
        if (!JS_GetPrototype(cx, o, &o)) return false;
        while (o) {
            if (!JS_GetOwnPropertyDescriptorById(cx, o, id, desc)) return false;
            if (desc.isSome()) {
                holder.set(o);
                return true;
            }
            if (!JS_GetPrototype(cx, o, &o)) return false;
        }
        desc.set(mozilla::Nothing());
        holder.set(nullptr);
        return true;
    }

    /* The class whose hooks run for a data property found on holder, reached
     * from the instance whose proxy target is target: the instance's own
     * class, or that of a prototype or instance of a class with hooks; null
     * for an object of any other class. */
    const js185::JSClass *hooked_class_of(::JSObject *holder, ::JSObject *target) const {
        if (holder == target || JS::GetClass(holder) == &info_->plain) return info_->clasp;
        ClassInfo *other = info_of(holder);
        return other && other->hooks ? other->clasp : nullptr;
    }

    ClassInfo *info_;
};

thread_local std::vector<HookHandler::Resolving> HookHandler::resolving_;
thread_local ::JSObject *HookHandler::adding_ = nullptr;

ClassInfo::~ClassInfo() = default;

ClassInfo *class_info(js185::JSClass *clasp) {
    Engine *e = engine();
    if (!e || !clasp) return nullptr;
    auto &slot = e->classes[clasp];
    if (slot) return slot.get();
    auto info = std::make_unique<ClassInfo>();
    info->clasp = clasp;
    info->name = clasp->name ? clasp->name : "Object";
    info->hooks = is_get_hook(clasp->getProperty) || is_set_hook(clasp->setProperty) ||
                  is_get_hook(clasp->delProperty) || is_get_hook(clasp->addProperty) ||
                  (clasp->resolve && clasp->resolve != JS_ResolveStub) ||
                  (clasp->enumerate && clasp->enumerate != JS_EnumerateStub) ||
                  (clasp->convert && clasp->convert != JS_ConvertStub) || clasp->call || clasp->construct ||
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

bool class_supported(JSContext *cx, js185::JSClass *clasp, const char *caller) {
    const char *hook = clasp ? unsupported_hook(clasp) : nullptr;
    if (!hook) return true;
    JS_ReportError(cx, "%s: class %s sets the %s hook, which this engine layer does not run", caller,
                   clasp->name ? clasp->name : "(unnamed)", hook);
    return false;
}

namespace {

/* The handler of obj when obj is an instance of a hooked class, else null. */
inline const HookHandler *hook_handler(::JSObject *obj) {
    if (!js::IsProxy(obj)) return nullptr;
    const js::BaseProxyHandler *h = js::GetProxyHandler(obj);
    return h->family() == &kHookFamily ? static_cast<const HookHandler *>(h) : nullptr;
}

}  // namespace

ClassInfo *info_of(::JSObject *obj) {
    Engine *e = engine();
    if (!e || !obj) return nullptr;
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
bool get_property(::JSContext *cx, JS::HandleObject obj, JS::HandleId id, JS::MutableHandleValue vp) {
    const HookHandler *h = hook_handler(obj);
    if (!h) return JS_GetPropertyById(cx, obj, id, vp);
    js::AutoCheckRecursionLimit recursion(cx);
    if (!recursion.check(cx)) return false;
    JS::RootedValue receiver(cx, JS::ObjectValue(*obj));
    return h->get(cx, obj, receiver, id, vp);
}

bool define_class_tag(::JSContext *cx, JS::HandleObject obj, ClassInfo *info) {
    JS::RootedId tag(cx, JS::GetWellKnownSymbolKey(cx, JS::SymbolCode::toStringTag));
    JS::RootedString name(cx, JS_NewStringCopyZ(cx, info->name.c_str()));
    return name && JS_DefinePropertyById(cx, obj, tag, name, JSPROP_READONLY);
}

::JSObject *new_instance(::JSContext *cx, ClassInfo *info, JS::HandleObject proto) {
    // Object.prototype.toString names the class: a prototype of the class
    // says it; an instance made on another prototype says it itself.
    bool tag = !proto || JS::GetClass(proto) != &info->plain;
    if (!info->hooks) {
        JS::RootedObject obj(cx, JS_NewObjectWithGivenProto(cx, &info->plain, proto));
        if (!obj || (tag && !define_class_tag(cx, obj, info))) return nullptr;
        return obj;
    }
    JS::RootedObject target(cx, JS_NewObjectWithGivenProto(cx, nullptr, proto));
    if (!target || (tag && !define_class_tag(cx, target, info))) return nullptr;
    js::ProxyOptions options;
    options.setClass(&info->proxy);
    JS::RootedValue priv(cx, JS::ObjectValue(*target));
    return js::NewProxyObject(cx, info->handler.get(), priv, proto, options);
}

void run_finalizer(ClassInfo *info, ::JSObject *obj) {
    JSFinalizeOp fin = info->clasp->finalize;
    if (!fin || fin == JS_FinalizeStub) return;
    Engine *e = engine();
    // The record of the code that made the collection, as in 1.8.5; else the latest one.
    JSContext *rec = e->running;
    if (!rec || (rec != e->destroying && !record_live(rec))) rec = record_for(nullptr);
    e->finalizing++;
    fin(rec, obj);
    e->finalizing--;
}

::JSObject *registered_proto(::JSContext *cx, ::JSObject *global, ClassInfo *info) {
    if (!global || !JS_IsGlobalObject(global) || !info_of(global)) return nullptr;
    JS::Value r = JS::GetReservedSlot(global, kGlobalRegistrySlot);
    if (!r.isObject()) return nullptr;
    JS::RootedObject reg(cx, &r.toObject());
    char key[40];
    std::snprintf(key, sizeof key, "c%p", (void *)info);
    JS::RootedValue v(cx);
    if (!JS_GetProperty(cx, reg, key, &v) || !v.isObject()) return nullptr;
    return &v.toObject();
}

bool register_proto(::JSContext *cx, ::JSObject *global, ClassInfo *info, JS::HandleObject proto) {
    if (!global || !JS_IsGlobalObject(global) || !info_of(global)) return false;
    JS::RootedObject g(cx, global);
    JS::Value r = JS::GetReservedSlot(global, kGlobalRegistrySlot);
    JS::RootedObject reg(cx);
    if (r.isObject()) {
        reg = &r.toObject();
    } else {
        reg = JS_NewObjectWithGivenProto(cx, nullptr, nullptr);
        if (!reg) return false;
        JS::SetReservedSlot(g, kGlobalRegistrySlot, JS::ObjectValue(*reg));
    }
    char key[40];
    std::snprintf(key, sizeof key, "c%p", (void *)info);
    return JS_DefineProperty(cx, reg, key, proto, 0);
}

/* ---- the 1.8.5 calls ------------------------------------------------------------ */

JSBool JS_PropertyStub(JSContext *cx, JSObject *obj, jsid id, jsval *vp) { return JS_TRUE; }

JSBool JS_StrictPropertyStub(JSContext *cx, JSObject *obj, jsid id, JSBool strict, jsval *vp) {
    return JS_TRUE;
}

JSBool JS_EnumerateStub(JSContext *cx, JSObject *obj) { return JS_TRUE; }
JSBool JS_ResolveStub(JSContext *cx, JSObject *obj, jsid id) { return JS_TRUE; }
JSBool JS_ConvertStub(JSContext *cx, JSObject *obj, JSType type, jsval *vp) { return JS_TRUE; }
void JS_FinalizeStub(JSContext *cx, JSObject *obj) {}

JSObject *JS_InitClass(JSContext *cx, JSObject *obj, JSObject *parent_proto, JSClass *clasp,
                       JSNative constructor, uintN nargs, JSPropertySpec *ps, JSFunctionSpec *fs,
                       JSPropertySpec *static_ps, JSFunctionSpec *static_fs) {
    Engine *e = engine();
    if (!cx || !e || !obj || !clasp || !clasp->name || !may_allocate(e)) return nullptr;
    if (!class_supported(cx, clasp, "JS_InitClass")) return nullptr;
    ::JSContext *c = e->cx;
    RealmEntry ar(c, obj);
    ClassInfo *info = class_info(clasp);
    JS::RootedObject target(c, obj);
    JS::RootedObject parent(c, parent_proto);
    if (!parent) parent = JS::GetRealmObjectPrototype(c);
    if (!parent) return nullptr;
    JS::RootedObject proto(c, JS_NewObjectWithGivenProto(c, &info->plain, parent));
    if (!proto) return nullptr;
    JS::RootedObject ctor(c, proto);
    if (constructor) {
        ::JSFunction *fun = make_native(c, constructor, nargs, ::JSFUN_CONSTRUCTOR, clasp->name);
        if (!fun) return nullptr;
        ctor = ::JS_GetFunctionObject(fun);
        js::SetFunctionNativeReserved(ctor, 1, JS::PrivateValue(info));
        if (!JS_LinkConstructorAndPrototype(c, ctor, proto)) return nullptr;
        // As in 1.8.5, the prototype's constructor runs no class hook.
        JS::RootedId cid(c);
        JS::RootedValue cv(c, JS::ObjectValue(*ctor));
        if (info->hooks && (!name_to_id(c, "constructor", &cid) ||
                            !define_one(c, proto, cid, cv, JS_PropertyStub, JS_StrictPropertyStub, 0, cid)))
            return nullptr;
    }
    if (!define_class_tag(c, proto, info)) return nullptr;
    if (!JS_DefineProperty(c, target, clasp->name, ctor, 0)) return nullptr;
    if (!define_property_specs(c, proto, ps) || !define_function_specs(c, proto, fs) ||
        !define_property_specs(c, ctor, static_ps) || !define_function_specs(c, ctor, static_fs))
        return nullptr;
    register_proto(c, JS::GetNonCCWObjectGlobal(obj), info, proto);
    return hand_out(proto.get());
}

JSObject *JS_NewObject(JSContext *cx, JSClass *clasp, JSObject *proto, JSObject *parent) {
    Engine *e = engine();
    if (!e || !may_allocate(e)) return nullptr;
    ::JSContext *c = e->cx;
    ::JSObject *anchor = parent ? parent : proto ? proto : home_of(cx);
    RealmEntry ar(c, anchor);
    JS::RootedObject p(c, proto);
    if (!clasp) {
        if (!p) p = JS::GetRealmObjectPrototype(c);
        return hand_out(JS_NewObjectWithGivenProto(c, nullptr, p));
    }
    if (!class_supported(cx, clasp, "JS_NewObject")) return nullptr;
    ClassInfo *info = class_info(clasp);
    if (!p) p = registered_proto(c, JS::CurrentGlobalOrNull(c), info);
    if (!p) p = JS::GetRealmObjectPrototype(c);
    return hand_out(new_instance(c, info, p));
}

JSObject *JS_NewObjectForConstructor(JSContext *cx, const jsval *vp) {
    Engine *e = engine();
    if (!e || !vp || !V(vp[0]).isObject() || !may_allocate(e)) return nullptr;
    ::JSContext *c = e->cx;
    JS::RootedObject callee(c, &V(vp[0]).toObject());
    RealmEntry ar(c, callee);
    ClassInfo *info = nullptr;
    if (JS_IsNativeFunction(callee, trampoline)) {
        JS::Value slot = js::GetFunctionNativeReserved(callee, 1);
        if (slot.isDouble()) info = static_cast<ClassInfo *>(slot.toPrivate());
    }
    JS::RootedValue pv(c);
    if (!JS_GetProperty(c, callee, "prototype", &pv)) return nullptr;
    JS::RootedObject proto(c, pv.isObject() ? &pv.toObject() : JS::GetRealmObjectPrototype(c));
    if (!info) return hand_out(JS_NewObjectWithGivenProto(c, nullptr, proto));
    return hand_out(new_instance(c, info, proto));
}

JSObject *JS_ConstructObject(JSContext *cx, JSClass *clasp, JSObject *proto, JSObject *parent) {
    Engine *e = engine();
    if (!e || !may_allocate(e)) return nullptr;
    ::JSContext *c = e->cx;
    ::JSObject *anchor = parent ? parent : home_of(cx);
    RealmEntry ar(c, anchor);
    JS::RootedObject global(c, JS::CurrentGlobalOrNull(c));
    JS::RootedValue ctor(c);
    const char *name = clasp && clasp->name ? clasp->name : "Object";
    if (JS_GetProperty(c, global, name, &ctor) && ctor.isObject() && JS::IsConstructor(&ctor.toObject())) {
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

JSClass *JS_GetClass(JSContext *cx, JSObject *obj) {
    if (!obj || !engine()) return nullptr;
    // Instances of hooked classes first, without a call: the module asks
    // the class of its own instance on every request.
    if (const HookHandler *h = hook_handler(obj)) return h->info()->clasp;
    if (ClassInfo *info = info_of(obj)) return info->clasp;
    return foreign_class(JS::GetClass(obj));
}

JSBool JS_InstanceOf(JSContext *cx, JSObject *obj, JSClass *clasp, jsval *argv) {
    if (obj && clasp && JS_GetClass(cx, obj) == clasp) return JS_TRUE;
    if (argv && cx) {
        JSClass *got = obj ? JS_GetClass(cx, obj) : nullptr;
        JS_ReportError(cx, "%s expected, got %s", clasp && clasp->name ? clasp->name : "object",
                       got && got->name ? got->name : "null");
    }
    return JS_FALSE;
}

void *JS_GetInstancePrivate(JSContext *cx, JSObject *obj, JSClass *clasp, jsval *argv) {
    if (!JS_InstanceOf(cx, obj, clasp, argv)) return nullptr;
    return JS_GetPrivate(cx, obj);
}

void *JS_GetPrivate(JSContext *cx, JSObject *obj) {
    if (!obj) return nullptr;
    JS::Value v;
    if (js::IsProxy(obj)) {
        if (!hook_handler(obj)) return nullptr;
        v = js::GetProxyReservedSlot(obj, 0);
    } else if (!info_of(obj)) {
        return nullptr;
    } else if (JS_IsGlobalObject(obj)) {
        v = JS::GetReservedSlot(obj, kGlobalPrivateSlot);
    } else {
        v = JS::GetReservedSlot(obj, 0);
    }
    return v.isDouble() ? v.toPrivate() : nullptr;
}

JSBool JS_SetPrivate(JSContext *cx, JSObject *obj, void *data) {
    if (!obj || !info_of(obj)) return JS_FALSE;
    JS::Value v = JS::PrivateValue(data);
    if (js::IsProxy(obj))
        js::SetProxyReservedSlot(obj, 0, v);
    else if (JS_IsGlobalObject(obj))
        JS::SetReservedSlot(obj, kGlobalPrivateSlot, v);
    else
        JS::SetReservedSlot(obj, 0, v);
    return JS_TRUE;
}

}  // namespace js185
