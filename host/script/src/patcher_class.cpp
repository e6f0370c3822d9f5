/*
 * patcher_class.cpp -- the script class Patcher: a script's handle on a
 * host patcher, whose private is that patcher.  Scripts get one as the
 * global `patcher`; extensions recognise it by its class name "Patcher".
 *
 *     post(patcher instanceof Patcher);           // true
 *     new VelaAPI(patcher, "garden");             // an explicit patcher
 *
 * Patchers belong to the host: `new Patcher()` throws.
 */
#include "world_impl.h"

namespace zhost {

namespace {

JSClass patcher_class = {
    "Patcher",                  /* name: extensions compare it exactly */
    JSCLASS_HAS_PRIVATE,        /* flags: the private is the host patcher */
    JS_PropertyStub,            /* addProperty */
    JS_PropertyStub,            /* delProperty */
    JS_PropertyStub,            /* getProperty */
    JS_StrictPropertyStub,      /* setProperty */
    JS_EnumerateStub,           /* enumerate */
    JS_ResolveStub,             /* resolve */
    JS_ConvertStub,             /* convert */
    JS_FinalizeStub,            /* finalize: the patcher is not owned */
    JSCLASS_NO_OPTIONAL_MEMBERS /* checkAccess ... reserved: none */
};

/* new Patcher() -> throws: only the host makes patchers. */
JSBool patcher_construct(JSContext *cx, uintN argc, jsval *vp)
{
    JS_ReportError(cx, "Patcher: patchers are made by the host; use the global patcher");
    return JS_FALSE;
}

} // namespace

JSObject *patcher_class_init(JSContext *cx, JSObject *global, t_object *patcher)
{
    JSObject *proto = JS_InitClass(cx, global, nullptr, &patcher_class, patcher_construct, 0,
                                   nullptr, nullptr, nullptr, nullptr);
    if (!proto)
        return nullptr;
    JSObject *obj = JS_NewObject(cx, &patcher_class, proto, global);
    if (!obj || !JS_SetPrivate(cx, obj, patcher))
        return nullptr;
    return obj;
}

} // namespace zhost
