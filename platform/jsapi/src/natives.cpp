/*
 * natives.cpp -- 1.8.5 natives on 102: the trampoline every native runs
 * through, function creation and definition, and JS_ComputeThis.
 *
 *     JS_DefineFunction(cx, global, "print", my_print, 1, 0);
 *     // script print() calls my_print(cx, 1, vp) with vp[2] undefined
 *
 * The trampoline hands the native a copy of vp in 1.8.5's encoding, padded
 * up to nargs with undefined, and converts the result the native leaves in
 * vp[0] back; it passes the context record of the callee's global, reads
 * the JSBool result as != 0,
 * and opens a value scope for the native's duration.  A native that returns
 * JS_TRUE with an exception still pending has it cleared, and the
 * ignored-exception hook hears of it.
 */
#include "layer.h"

namespace js185 {

namespace {

/* Reserved slots of the layer's function objects. */
constexpr size_t kNativeSlot = 0; /* the 1.8.5 native, as a private value */
/* slot 1: the class record of a constructor made by JS_InitClass */

unsigned flags_102(unsigned flags) { return (flags & kFunConstructor) ? ::JSFUN_CONSTRUCTOR : 0; }

} // namespace

bool trampoline(::JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ::JSObject *callee = &args.callee();
    auto call =
        reinterpret_cast<JSNative>(js::GetFunctionNativeReserved(callee, kNativeSlot).toPrivate());
    unsigned nargs = JS_GetFunctionArity(JS_GetObjectFunction(callee));
    JSContext *rec = record_for(callee);
    bool constructing = args.isConstructing();
    // The native works on a copy of vp in 1.8.5's encoding, padded with
    // undefined up to nargs as 1.8.5 gave it; the values stay alive in vp
    // (the engine's) and every value the native makes is handed out.
    JsvalFrame frame(2 + (argc > nargs ? argc : nargs));
    jsval *v = frame.data();
    to_jsvals(vp, v, 2 + argc);
    for (unsigned i = argc; i < nargs; i++)
        v[2 + i] = JSVAL_VOID;
    JSBool ok;
    {
        HookScope scope(rec);
        ok = call(rec, argc, v);
    }
    if (!ok)
        return false;
    args.rval().set(V(v[0]));
    // JS_TRUE with an exception left pending: the native meant success.
    if (::JS_IsExceptionPending(cx))
        ignore_pending(rec);
    if (constructing && !args.rval().isObject()) {
        JS_ReportErrorASCII(cx, "constructor did not make an object");
        return false;
    }
    return true;
}

::JSFunction *make_native(::JSContext *cx, JSNative call, unsigned nargs, unsigned flags102,
                          const char *name)
{
    ::JSFunction *fun = nullptr;
    if (name && cstrings_utf8() && !all_ascii(name, std::strlen(name))) {
        // A UTF-8 name, decoded as its property's was (which reported any fault).
        std::u16string chars;
        TextFault fault;
        inflate(name, std::strlen(name), chars, fault);
        JS::RootedString atom(cx, JS_AtomizeUCStringN(cx, chars.data(), chars.size()));
        JS::RootedId id(cx);
        if (!atom || !JS_StringToId(cx, atom, &id))
            return nullptr;
        fun = js::NewFunctionByIdWithReserved(cx, trampoline, nargs, flags102, id);
    } else {
        fun = js::NewFunctionWithReserved(cx, trampoline, nargs, flags102, name);
    }
    if (!fun)
        return nullptr;
    js::SetFunctionNativeReserved(::JS_GetFunctionObject(fun), kNativeSlot,
                                  JS::PrivateValue(reinterpret_cast<void *>(call)));
    return fun;
}

/* Defines a function made for call as obj's property name, with 1.8.5's
 * attribute bits of flags; without JSFUN_STUB_GSOPS the property has its
 * class's getProperty and setProperty, as in 1.8.5. */
::JSFunction *define_function(::JSContext *cx, JS::HandleObject obj, const char *name,
                              JSNative call, unsigned nargs, unsigned flags)
{
    JS::RootedId id(cx);
    if (!name_to_id(cx, name, &id))
        return nullptr;
    ::JSFunction *fun = make_native(cx, call, nargs, flags_102(flags), name);
    if (!fun)
        return nullptr;
    JS::RootedValue fv(cx, JS::ObjectValue(*::JS_GetFunctionObject(fun)));
    bool stub = flags & kFunStubGsops;
    unsigned attrs = flags & (kPropEnumerate | kPropReadonly | kPropPermanent);
    if (!define_one(cx, obj, id, fv, stub ? JS_PropertyStub : nullptr,
                    stub ? JS_StrictPropertyStub : nullptr, attrs, nullptr))
        return nullptr;
    return fun;
}

bool define_function_specs(::JSContext *cx, JS::HandleObject obj, JSFunctionSpec *fs)
{
    for (; fs && fs->name; fs++)
        if (!define_function(cx, obj, fs->name, fs->call, fs->nargs, fs->flags))
            return false;
    return true;
}

/* ---- the 1.8.5 calls ------------------------------------------------------------ */

JSFunction *JS_NewFunction(JSContext *cx, JSNative call, uintN nargs, uintN flags, JSObject *parent,
                           const char *name)
{
    Engine *e = engine();
    if (!e || !call || !may_allocate(e))
        return nullptr;
    RealmEntry ar(e->cx, parent ? parent : home_of(cx));
    ::JSFunction *fun = make_native(e->cx, call, nargs, flags_102(flags), name);
    if (fun)
        hand_out(::JS_GetFunctionObject(fun));
    return fun;
}

JSObject *JS_GetFunctionObject(JSFunction *fun)
{
    return fun ? ::JS_GetFunctionObject(fun) : nullptr;
}

JSFunction *JS_DefineFunction(JSContext *cx, JSObject *obj, const char *name, JSNative call,
                              uintN nargs, uintN attrs)
{
    Engine *e = engine();
    if (!e || !obj || !name || !call || !may_allocate(e))
        return nullptr;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj);
    ::JSFunction *fun = define_function(e->cx, o, name, call, nargs, attrs);
    if (!fun) {
        settle_failure(cx);
        return nullptr;
    }
    hand_out(::JS_GetFunctionObject(fun));
    return fun;
}

JSBool JS_DefineFunctions(JSContext *cx, JSObject *obj, JSFunctionSpec *fs)
{
    Engine *e = engine();
    if (!e || !obj || !may_allocate(e))
        return JS_FALSE;
    RealmEntry ar(e->cx, obj);
    JS::RootedObject o(e->cx, obj);
    if (!define_function_specs(e->cx, o, fs)) {
        settle_failure(cx);
        return JS_FALSE;
    }
    return JS_TRUE;
}

JSBool JS_ObjectIsFunction(JSContext *cx, JSObject *obj)
{
    return obj && ::JS_ObjectIsFunction(obj) ? JS_TRUE : JS_FALSE;
}

JSFunction *JS_ValueToFunction(JSContext *cx, jsval v)
{
    Engine *e = engine();
    if (!e || !may_allocate(e))
        return nullptr;
    JS::Value val = V(v);
    RealmEntry ar(e->cx, val.isObject() ? &val.toObject() : home_of(cx));
    JS::RootedValue rv(e->cx, val);
    ::JSFunction *fun = ::JS_ValueToFunction(e->cx, rv);
    if (!fun) {
        settle_failure(cx);
        return nullptr;
    }
    hand_out(::JS_GetFunctionObject(fun));
    return fun;
}

/* `this` of a native as 1.8.5 computed it: undefined and null give the
 * callee's global, primitives are boxed; the result is stored in vp[1]. */
jsval JS_ComputeThis(JSContext *cx, jsval *vp)
{
    Engine *e = engine();
    if (!e || !vp)
        return JSVAL_NULL;
    JS::Value thisv = V(vp[1]);
    if (thisv.isObject())
        return vp[1];
    if (!may_allocate(e))
        return JSVAL_NULL;
    JS::Value calleev = V(vp[0]);
    ::JSObject *anchor = calleev.isObject() ? &calleev.toObject() : home_of(cx);
    RealmEntry ar(e->cx, anchor);
    ::JSObject *result = nullptr;
    if (thisv.isMagic()) {
        // Called as a constructor: the object 1.8.5's `new` would have made.
        result = JS_NewObjectForConstructor(cx, vp);
    } else if (thisv.isNullOrUndefined()) {
        result = JS::CurrentGlobalOrNull(e->cx);
    } else {
        JS::RootedValue tv(e->cx, thisv);
        JS::RootedObject boxed(e->cx);
        if (!::JS_ValueToObject(e->cx, tv, &boxed)) {
            settle_failure(cx);
            return JSVAL_NULL;
        }
        result = hand_out(boxed.get());
    }
    if (!result)
        return JSVAL_NULL;
    vp[1] = J(JS::ObjectValue(*result));
    return vp[1];
}

} // namespace js185
