/*
 * hook_handler.h -- the proxy handler of instances of classes with hooks:
 * it runs the class's property hooks where 1.8.5 ran them (getProperty,
 * setProperty, addProperty, delProperty, resolve, enumerate) and makes
 * convert, call, construct and hasInstance reachable from script.  One
 * handler per class record (ClassInfo::handler); classes.cpp makes the
 * instances, hook_handler.cpp holds the functions the traps call.
 *
 *     if (const HookHandler *h = hook_handler(obj)) return h->info()->clasp;
 */
#ifndef JS185_HOOK_HANDLER_H
#define JS185_HOOK_HANDLER_H

#include "layer.h"

#include <vector>

namespace js185 {

/* The family that tells the layer's proxies from any other. */
inline const char kHookFamily = 0;

/* True when a class sets hook op: neither null nor the stub that stands for none. */
template <typename Op>
inline bool is_hook(Op op, Op stub)
{
    return op && op != stub;
}
inline bool is_get_hook(JSPropertyOp op) { return is_hook(op, JS_PropertyStub); }
inline bool is_set_hook(JSStrictPropertyOp op) { return is_hook(op, JS_StrictPropertyStub); }

/* Runs a class's call or construct native on an instance as 1.8.5 ran it:
 * vp is [callee, this, arguments], `this` being JS_IS_CONSTRUCTING for new. */
bool run_class_native(::JSContext *cx, JSNative native, JS::HandleObject proxy,
                      const JS::CallArgs &args, bool constructing);
/* Symbol.hasInstance and Symbol.toPrimitive of instances whose class has
 * hasInstance or convert (slot 0 of the function: the class record). */
bool has_instance_native(::JSContext *cx, unsigned argc, JS::Value *vp);
bool convert_native(::JSContext *cx, unsigned argc, JS::Value *vp);
/* A function running native with the class record in its slot 0. */
bool class_function(::JSContext *cx, ::JSNative native, unsigned nargs, ClassInfo *info,
                    JS::MutableHandleValue vp);

class HookHandler final : public js::ForwardingProxyHandler {
public:
    explicit HookHandler(ClassInfo *info) : js::ForwardingProxyHandler(&kHookFamily), info_(info) {}
    ClassInfo *info() const { return info_; }

    bool finalizeInBackground(const JS::Value &priv) const override { return false; }

    void finalize(JS::GCContext *gcx, ::JSObject *proxy) const override
    {
        run_finalizer(info_, proxy);
    }

    const char *className(::JSContext *cx, JS::HandleObject proxy) const override
    {
        return info_->name.c_str();
    }

    /* Instances of a class with call or construct are callable. */
    bool isCallable(::JSObject *obj) const override { return info_->clasp->call != nullptr; }
    bool isConstructor(::JSObject *obj) const override
    {
        return info_->clasp->construct != nullptr;
    }
    bool call(::JSContext *cx, JS::HandleObject proxy, const JS::CallArgs &args) const override
    {
        return run_class_native(cx, info_->clasp->call, proxy, args, false);
    }
    bool construct(::JSContext *cx, JS::HandleObject proxy, const JS::CallArgs &args) const override
    {
        return run_class_native(cx, info_->clasp->construct, proxy, args, true);
    }

    /* The lookups of an own property first give resolve its chance. */
    bool getOwnPropertyDescriptor(
        ::JSContext *cx, JS::HandleObject proxy, JS::HandleId id,
        JS::MutableHandle<mozilla::Maybe<JS::PropertyDescriptor>> desc) const override
    {
        return resolve(cx, proxy, id) &&
               js::ForwardingProxyHandler::getOwnPropertyDescriptor(cx, proxy, id, desc);
    }
    bool has(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id, bool *bp) const override
    {
        return resolve(cx, proxy, id) && js::ForwardingProxyHandler::has(cx, proxy, id, bp);
    }
    bool hasOwn(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id, bool *bp) const override
    {
        return resolve(cx, proxy, id) && js::ForwardingProxyHandler::hasOwn(cx, proxy, id, bp);
    }

    /* A property the instance did not have: addProperty runs on its value
     * first (once, when a set adds it: see set). */
    bool defineProperty(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id,
                        JS::Handle<JS::PropertyDescriptor> desc,
                        JS::ObjectOpResult &result) const override
    {
        JSPropertyOp hook = info_->clasp->addProperty;
        if (id.isSymbol() || !is_get_hook(hook) || adding_ == proxy.get() || !desc.hasValue())
            return js::ForwardingProxyHandler::defineProperty(cx, proxy, id, desc, result);
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        bool has = false;
        if (!JS_AlreadyHasOwnPropertyById(cx, target, id, &has))
            return false;
        if (has)
            return js::ForwardingProxyHandler::defineProperty(cx, proxy, id, desc, result);
        JS::RootedValue slot(cx, desc.value());
        if (!run_get_op(cx, hook, proxy, I(id), &slot))
            return false;
        JS::Rooted<JS::PropertyDescriptor> next(cx, desc);
        next.setValue(slot);
        return js::ForwardingProxyHandler::defineProperty(cx, proxy, id, next, result);
    }

    /* for-in, Object.keys and the like: enumerate runs first, and may define
     * the properties it stands for. */
    bool ownPropertyKeys(::JSContext *cx, JS::HandleObject proxy,
                         JS::MutableHandleIdVector props) const override
    {
        return enumerate_hook(cx, proxy) &&
               js::ForwardingProxyHandler::ownPropertyKeys(cx, proxy, props);
    }
    bool getOwnEnumerablePropertyKeys(::JSContext *cx, JS::HandleObject proxy,
                                      JS::MutableHandleIdVector props) const override
    {
        return enumerate_hook(cx, proxy) &&
               js::ForwardingProxyHandler::getOwnEnumerablePropertyKeys(cx, proxy, props);
    }
    bool enumerate(::JSContext *cx, JS::HandleObject proxy,
                   JS::MutableHandleIdVector props) const override
    {
        return enumerate_hook(cx, proxy) && js::ForwardingProxyHandler::enumerate(cx, proxy, props);
    }

    /* As 1.8.5 read a property: found as a data property on an object of a
     * class with hooks (the instance or its prototype), that class's
     * getProperty runs on the value (with the property's tiny id when a
     * table put it on the prototype, else its name); found as a property
     * with ops of its own, those ran instead; found on an object of another
     * class (such as Object.prototype), nothing more runs; not found, the
     * instance's getProperty runs on undefined. */
    bool get(::JSContext *cx, JS::HandleObject proxy, JS::HandleValue receiver, JS::HandleId id,
             JS::MutableHandleValue vp) const override
    {
        if (id.isSymbol())
            return get_symbol(cx, proxy, receiver, id, vp);
        if (!resolve(cx, proxy, id))
            return false;
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(cx);
        JS::RootedObject holder(cx);
        if (!find_property(cx, target, id, &desc, &holder))
            return false;
        bool self_receiver = receiver.isObject() && &receiver.toObject() == proxy;
        const ClassInfo *cls;
        jsid hook_id = I(id);
        if (desc.isNothing()) {
            vp.setUndefined();
            // Through an object inheriting from the instance, a missing
            // property is that object's business.
            if (!self_receiver)
                return true;
            cls = info_;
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
            if (!cls)
                return true;
            if (const TinyIds::Entry *tiny = table_entry(cls, holder, target, id))
                hook_id = INT_TO_JSID(tiny->tinyid);
        }
        JSPropertyOp hook = cls->clasp->getProperty;
        if (!is_get_hook(hook))
            return true;
        // vp is rooted by the caller and serves as the hook's slot.
        if (self_receiver || !receiver.isObject())
            return run_get_op(cx, hook, proxy, hook_id, vp);
        JS::RootedObject self(cx, &receiver.toObject());
        return run_get_op(cx, hook, self, hook_id, vp);
    }

    /* As 1.8.5 wrote a property: read-only properties are refused before
     * any hook; a property with ops of its own runs them; otherwise the
     * setProperty of the class whose object holds the property (the
     * instance's class when the write adds or shadows one) runs on the
     * value, and whatever it leaves is stored.  A shared table property
     * (JSPROP_SHARED) on the prototype has no slot: setProperty runs with
     * its tiny id and nothing is stored, as in 1.8.5. */
    bool set(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id, JS::HandleValue v,
             JS::HandleValue receiver, JS::ObjectOpResult &result) const override
    {
        if (id.isSymbol() || !receiver.isObject() || &receiver.toObject() != proxy)
            return js::ForwardingProxyHandler::set(cx, proxy, id, v, receiver, result);
        if (!resolve(cx, proxy, id))
            return false;
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(cx);
        JS::RootedObject holder(cx);
        if (!JS_GetPropertyDescriptorById(cx, target, id, &desc, &holder))
            return false;
        const ClassInfo *cls = info_;
        if (desc.isSome()) {
            if (desc->isAccessorDescriptor()) {
                if (!desc->setter())
                    return result.failGetterOnly();
                return js::ForwardingProxyHandler::set(cx, proxy, id, v, receiver, result);
            }
            if (!desc->writable())
                return result.failReadOnly();
            if (const ClassInfo *holder_cls = hooked_class_of(holder, target)) {
                cls = holder_cls;
                const TinyIds::Entry *tiny = table_entry(cls, holder, target, id);
                if (tiny && tiny->shared)
                    return set_shared(cx, proxy, cls, *tiny, v, result);
            }
        }
        JS::RootedValue slot(cx, v);
        // A write that adds the property: addProperty, then setProperty, as in 1.8.5.
        JSPropertyOp add = info_->clasp->addProperty;
        bool adds = is_get_hook(add) && (desc.isNothing() || holder != target);
        if (adds && !run_get_op(cx, add, proxy, I(id), &slot))
            return false;
        JSStrictPropertyOp hook = cls->clasp->setProperty;
        if (is_set_hook(hook) && !run_set_op(cx, hook, proxy, I(id), &slot))
            return false;
        if (!adds)
            return js::ForwardingProxyHandler::set(cx, proxy, id, slot, receiver, result);
        ::JSObject *outer = adding_;
        adding_ = proxy; // the store below must not announce the property again
        bool ok = js::ForwardingProxyHandler::set(cx, proxy, id, slot, receiver, result);
        adding_ = outer;
        return ok;
    }

    /* As 1.8.5 deleted a property: a permanent own property stays; otherwise
     * the class's delProperty runs with true in the slot, and a false it
     * leaves there refuses the deletion. */
    bool delete_(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id,
                 JS::ObjectOpResult &result) const override
    {
        JSPropertyOp hook = info_->clasp->delProperty;
        if (id.isSymbol() || !is_get_hook(hook))
            return js::ForwardingProxyHandler::delete_(cx, proxy, id, result);
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> desc(cx);
        if (!JS_GetOwnPropertyDescriptorById(cx, target, id, &desc))
            return false;
        if (desc.isSome() && !desc->configurable())
            return result.failCantDelete();
        JS::RootedValue slot(cx, JS::TrueValue());
        if (!run_get_op(cx, hook, proxy, I(id), &slot))
            return false;
        if (slot.isFalse())
            return result.failCantDelete();
        return js::ForwardingProxyHandler::delete_(cx, proxy, id, result);
    }

private:
    /* The table entry of a data property of cls found on holder, reached
     * from the instance whose proxy target is target: only a prototype
     * (a plain object) holds one; an instance's own property, its copy or
     * one the script added, has none. */
    static const TinyIds::Entry *table_entry(const ClassInfo *cls, ::JSObject *holder,
                                             ::JSObject *target, JS::HandleId id)
    {
        if (holder == target || js::IsProxy(holder))
            return nullptr;
        return cls->tiny_ids.find(id);
    }

    /* A write through the instance to a shared table property of its
     * prototype: the prototype's class's setProperty sees the tiny id and
     * the value, which is then dropped (the property has no slot). */
    bool set_shared(::JSContext *cx, JS::HandleObject proxy, const ClassInfo *cls,
                    const TinyIds::Entry &tiny, JS::HandleValue v, JS::ObjectOpResult &result) const
    {
        JSStrictPropertyOp hook = cls->clasp->setProperty;
        JS::RootedValue slot(cx, v);
        if (is_set_hook(hook) && !run_set_op(cx, hook, proxy, INT_TO_JSID(tiny.tinyid), &slot))
            return false;
        return result.succeed();
    }

    /* Symbol-keyed ids did not exist in 1.8.5 and pass the property hooks
     * by; Symbol.hasInstance and Symbol.toPrimitive of a class with
     * hasInstance or convert are functions running those hooks. */
    bool get_symbol(::JSContext *cx, JS::HandleObject proxy, JS::HandleValue receiver,
                    JS::HandleId id, JS::MutableHandleValue vp) const
    {
        const js185::JSClass *c = info_->clasp;
        if (c->hasInstance && id == JS::GetWellKnownSymbolKey(cx, JS::SymbolCode::hasInstance))
            return class_function(cx, has_instance_native, 1, info_, vp);
        if (is_hook(c->convert, JS_ConvertStub) &&
            id == JS::GetWellKnownSymbolKey(cx, JS::SymbolCode::toPrimitive))
            return class_function(cx, convert_native, 1, info_, vp);
        return js::ForwardingProxyHandler::get(cx, proxy, receiver, id, vp);
    }

    /* Runs the class's resolve hook for id when the instance lacks it, as
     * 1.8.5 did before a lookup went on to the prototype; a hook may define
     * the property on the instance.  Not re-entered for the same id. */
    bool resolve(::JSContext *cx, JS::HandleObject proxy, JS::HandleId id) const
    {
        JSResolveOp hook = info_->clasp->resolve;
        if (!is_hook(hook, JS_ResolveStub) || id.isSymbol() || adding_ == proxy.get())
            return true;
        for (const Resolving &r : resolving_)
            if (r.obj == proxy && r.id == id.get())
                return true;
        JS::RootedObject target(cx, js::GetProxyTargetObject(proxy));
        bool has = false;
        if (!JS_AlreadyHasOwnPropertyById(cx, target, id, &has))
            return false;
        if (has)
            return true;
        resolving_.push_back(Resolving{proxy, id.get()});
        bool ok = run_hook(cx, proxy, [&](JSContext *rec) { return hook(rec, proxy, I(id)); });
        resolving_.pop_back();
        return ok;
    }

    bool enumerate_hook(::JSContext *cx, JS::HandleObject proxy) const
    {
        JSEnumerateOp hook = info_->clasp->enumerate;
        if (!is_hook(hook, JS_EnumerateStub))
            return true;
        return run_hook(cx, proxy, [&](JSContext *rec) { return hook(rec, proxy); });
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
                              JS::MutableHandleObject holder)
    {
        JS::RootedObject o(cx, obj);
        // The target (a plain object) rarely holds the property: ask it
        // first; further up, the descriptor is built at once.
        bool has = false;
        if (!JS_AlreadyHasOwnPropertyById(cx, o, id, &has))
            return false;
        if (has) {
            holder.set(o);
            return JS_GetOwnPropertyDescriptorById(cx, o, id, desc);
        }
        if (!JS_GetPrototype(cx, o, &o))
            return false;
        while (o) {
            if (!JS_GetOwnPropertyDescriptorById(cx, o, id, desc))
                return false;
            if (desc.isSome()) {
                holder.set(o);
                return true;
            }
            if (!JS_GetPrototype(cx, o, &o))
                return false;
        }
        desc.set(mozilla::Nothing());
        holder.set(nullptr);
        return true;
    }

    /* The class whose hooks run for a data property found on holder, reached
     * from the instance whose proxy target is target: the instance's own
     * class, or that of a prototype or instance of a class with hooks; null
     * for an object of any other class. */
    const ClassInfo *hooked_class_of(::JSObject *holder, ::JSObject *target) const
    {
        if (holder == target || JS::GetClass(holder) == &info_->plain)
            return info_;
        ClassInfo *other = info_of(holder);
        return other && other->hooks ? other : nullptr;
    }

    ClassInfo *info_;
};

/* The handler of obj when obj is an instance of a hooked class, else null. */
inline const HookHandler *hook_handler(::JSObject *obj)
{
    if (!js::IsProxy(obj))
        return nullptr;
    const js::BaseProxyHandler *h = js::GetProxyHandler(obj);
    return h->family() == &kHookFamily ? static_cast<const HookHandler *>(h) : nullptr;
}

} // namespace js185

#endif
