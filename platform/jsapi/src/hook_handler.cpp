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

bool run_get_op(::JSContext *cx, JSPropertyOp op, JS::HandleObject self, JS::HandleId id,
                JS::MutableHandleValue slot) {
    return run_hook(cx, self, [&](JSContext *rec) {
        return op(rec, self, I(id), reinterpret_cast<jsval *>(slot.address()));
    });
}

bool run_set_op(::JSContext *cx, JSStrictPropertyOp op, JS::HandleObject self, JS::HandleId id,
                JS::MutableHandleValue slot) {
    return run_hook(cx, self, [&](JSContext *rec) {
        return op(rec, self, I(id), JS_FALSE, reinterpret_cast<jsval *>(slot.address()));
    });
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
    if (!run_hook(cx, proxy, [&](JSContext *rec) {
            return native(rec, args.length(), reinterpret_cast<jsval *>(vp.begin()));
        }))
        return false;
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
    JSBool bp = JS_FALSE;
    if (!run_hook(cx, self, [&](JSContext *rec) {
            return info->clasp->hasInstance(rec, self, reinterpret_cast<const jsval *>(v.address()), &bp);
        }))
        return false;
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
    if (!run_hook(cx, self, [&](JSContext *rec) {
            return info->clasp->convert(rec, self, type, reinterpret_cast<jsval *>(slot.address()));
        }))
        return false;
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

}  // namespace js185
