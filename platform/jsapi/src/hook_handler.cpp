/*
 * hook_handler.cpp -- what the traps of hook_handler.h call: the property
 * hooks run as hooks (a value scope, the context record of the object's
 * global), a class's call and construct natives, and the functions that
 * stand for hasInstance and convert.
 *
 *     JS::RootedValue slot(cx, value);
 *     if (!run_get_op(cx, clasp->getProperty, self, id, &slot)) return false;
 */
#include "hook_handler.h"

#include <utility>

namespace js185 {

thread_local std::vector<HookHandler::Resolving> HookHandler::resolving_;
thread_local ::JSObject *HookHandler::adding_ = nullptr;

/* The op sees the slot in 1.8.5's encoding; what it leaves there goes back
 * into the slot (the value it held stays alive in the caller's root, a
 * value the op made is handed out). */
bool run_get_op(::JSContext *cx, JSPropertyOp op, JS::HandleObject self, jsid id,
                JS::MutableHandleValue slot)
{
    jsval v = J(slot);
    bool ok = run_hook(cx, self, [&](JSContext *rec) { return op(rec, self, id, &v); });
    slot.set(V(v));
    return ok;
}

bool run_set_op(::JSContext *cx, JSStrictPropertyOp op, JS::HandleObject self, jsid id,
                JS::MutableHandleValue slot)
{
    jsval v = J(slot);
    bool ok = run_hook(cx, self, [&](JSContext *rec) { return op(rec, self, id, JS_FALSE, &v); });
    slot.set(V(v));
    return ok;
}

/* Runs a class's call or construct native on an instance as 1.8.5 ran it:
 * vp is [callee, this, arguments], `this` being JS_IS_CONSTRUCTING for new. */
bool run_class_native(::JSContext *cx, JSNative native, JS::HandleObject proxy,
                      const JS::CallArgs &args, bool constructing)
{
    // The arguments stay alive in args; the native works on a 1.8.5 copy.
    JsvalFrame frame(2 + args.length());
    jsval *vp = frame.data();
    vp[0] = J(JS::ObjectValue(*proxy));
    vp[1] = constructing ? J(JS::MagicValue(JS_IS_CONSTRUCTING)) : J(args.thisv());
    to_jsvals(args.array(), vp + 2, args.length());
    if (!run_hook(cx, proxy, [&](JSContext *rec) { return native(rec, args.length(), vp); }))
        return false;
    JS::Value result = V(vp[0]);
    if (constructing && !result.isObject()) {
        JS_ReportErrorASCII(cx, "constructor did not make an object");
        return false;
    }
    args.rval().set(result);
    return true;
}

/* Symbol.hasInstance of an instance whose class has hasInstance: the hook
 * answers `v instanceof this`.  Slot 0: the class record. */
bool has_instance_native(::JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto *info =
        static_cast<ClassInfo *>(js::GetFunctionNativeReserved(&args.callee(), 0).toPrivate());
    if (!args.thisv().isObject()) {
        args.rval().setBoolean(false);
        return true;
    }
    JS::RootedObject self(cx, &args.thisv().toObject());
    const jsval v = J(args.get(0));
    JSBool bp = JS_FALSE;
    if (!run_hook(cx, self,
                  [&](JSContext *rec) { return info->clasp->hasInstance(rec, self, &v, &bp); }))
        return false;
    args.rval().setBoolean(bp != JS_FALSE);
    return true;
}

/* Symbol.toPrimitive of an instance whose class has convert: the hook gets
 * the type the hint asks for and the object in the slot; a slot it leaves
 * holding an object (JS_ConvertStub) means the ordinary conversion, by
 * valueOf and toString.  Slot 0: the class record. */
bool convert_native(::JSContext *cx, unsigned argc, JS::Value *vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto *info =
        static_cast<ClassInfo *>(js::GetFunctionNativeReserved(&args.callee(), 0).toPrivate());
    if (!args.thisv().isObject()) {
        args.rval().set(args.thisv());
        return true;
    }
    JS::RootedObject self(cx, &args.thisv().toObject());
    bool is_string = false, is_number = false;
    if (args.get(0).isString()) {
        if (!::JS_StringEqualsAscii(cx, args[0].toString(), "string", &is_string))
            return false;
        if (!::JS_StringEqualsAscii(cx, args[0].toString(), "number", &is_number))
            return false;
    }
    JSType type = is_string ? JSTYPE_STRING : is_number ? JSTYPE_NUMBER : JSTYPE_VOID;
    jsval v = J(JS::ObjectValue(*self));
    if (!run_hook(cx, self,
                  [&](JSContext *rec) { return info->clasp->convert(rec, self, type, &v); }))
        return false;
    JS::RootedValue slot(cx, V(v));
    if (slot.isPrimitive()) {
        args.rval().set(slot);
        return true;
    }
    const char *order[2] = {"valueOf", "toString"};
    if (is_string)
        std::swap(order[0], order[1]);
    for (const char *name : order) {
        JS::RootedValue method(cx);
        if (!JS_GetProperty(cx, self, name, &method))
            return false;
        if (!method.isObject() || !JS::IsCallable(&method.toObject()))
            continue;
        JS::RootedValue thisv(cx, JS::ObjectValue(*self));
        if (!JS::Call(cx, thisv, method, JS::HandleValueArray::empty(), args.rval()))
            return false;
        if (args.rval().isPrimitive())
            return true;
    }
    JS_ReportErrorASCII(cx, "can't convert %s to primitive type", info->name.c_str());
    return false;
}

/* A function running native with the class record in its slot 0. */
bool class_function(::JSContext *cx, ::JSNative native, unsigned nargs, ClassInfo *info,
                    JS::MutableHandleValue vp)
{
    ::JSFunction *fun = js::NewFunctionWithReserved(cx, native, nargs, 0, nullptr);
    if (!fun)
        return false;
    ::JSObject *fo = ::JS_GetFunctionObject(fun);
    js::SetFunctionNativeReserved(fo, 0, JS::PrivateValue(info));
    vp.setObject(*fo);
    return true;
}

} // namespace js185
