/*
 * floor_bench.cpp -- the floor: floorcall(text) encodes its argument, sends
 * one typed message with one symbol atom to a host object whose handler
 * only sets the result atom to 0, and returns that value in a new
 * one-element array.  floor_loop(n) calls it n times from a script loop,
 * as the end-to-end benchmarks call the module.
 *
 * must_loop(n) calls floormust, which also does what every request of the
 * module must: intern the request's name and make one string object.
 *
 *     velabench::floor_install(js);
 *     long ok = velabench::loop_run(js, "floor_loop", 1000);   // 1000 when every call gave [0]
 */
#include "floor_bench.h"

#include <string>

#include "zepapi.h"

namespace velabench {

namespace {

struct t_nulldevice {
    t_object ob;
};

t_object *g_nulldevice = nullptr;
t_symbol *g_message = nullptr;

/* The device that does nothing: one value back, nothing sent. */
t_zep_err nulldevice_handle(t_object *, t_symbol *, int32_t, t_atom *, t_atom *rv)
{
    atom_setlong(rv, 0);
    return 0;
}

t_object *nulldevice()
{
    if (!g_nulldevice) {
        t_class *c = class_new("velabench_nulldevice", nullptr, nullptr, (long)sizeof(t_nulldevice),
                               nullptr, 0);
        class_addmethod(c, (zep_method)(void (*)(void)) & nulldevice_handle, "floor_message",
                        ZEP_MSG_TYPED, 0);
        g_nulldevice = (t_object *)newobject(c);
        g_message = gensym("floor_message");
    }
    return g_nulldevice;
}

/* floorcall(text) -> [the device's value]; [] without a string argument. */
JSBool floorcall(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    jsval value = JSVAL_VOID;
    if (argc > 0 && JSVAL_IS_STRING(argv[0])) {
        char *bytes = JS_EncodeString(cx, JSVAL_TO_STRING(argv[0]));
        t_atom a, rv;
        atom_setsym(&a, g_message);
        rv.a_type = ZEP_ATOM_NONE;
        object_method_typed(g_nulldevice, g_message, 1, &a, &rv);
        JS_free(cx, bytes);
        value = INT_TO_JSVAL((int32_t)atom_getlong(&rv));
    }
    JSObject *array = JS_NewArrayObject(cx, JSVAL_IS_VOID(value) ? 0 : 1, &value);
    JS_SET_RVAL(cx, vp, array ? OBJECT_TO_JSVAL(array) : JSVAL_NULL);
    return JS_TRUE;
}

/* floormust(text): the floor and what every request must do besides:
 * intern the request's name (here its argument) and make one string object. */
JSBool floormust(JSContext *cx, uintN argc, jsval *vp)
{
    jsval *argv = JS_ARGV(cx, vp);
    jsval value = JSVAL_VOID;
    if (argc > 0 && JSVAL_IS_STRING(argv[0])) {
        char *bytes = JS_EncodeString(cx, JSVAL_TO_STRING(argv[0]));
        t_atom a[2], rv;
        t_string *text = string_new(bytes ? bytes : "");
        atom_setsym(&a[0], gensym(bytes ? bytes : ""));
        atom_setobj(&a[1], text);
        rv.a_type = ZEP_ATOM_NONE;
        object_method_typed(g_nulldevice, g_message, 2, a, &rv);
        object_free(text);
        JS_free(cx, bytes);
        value = INT_TO_JSVAL((int32_t)atom_getlong(&rv));
    }
    JSObject *array = JS_NewArrayObject(cx, JSVAL_IS_VOID(value) ? 0 : 1, &value);
    JS_SET_RVAL(cx, vp, array ? OBJECT_TO_JSVAL(array) : JSVAL_NULL);
    return JS_TRUE;
}

const char *const kFloorLoop = "function floor_loop(n) {\n"
                               "    var ok = 0;\n"
                               "    for (var i = 0; i < n; i++)\n"
                               "        if (floorcall('temperature')[0] === 0) ok++;\n"
                               "    return ok;\n"
                               "}\n"
                               "function must_loop(n) {\n"
                               "    var ok = 0;\n"
                               "    for (var i = 0; i < n; i++)\n"
                               "        if (floormust('temperature')[0] === 0) ok++;\n"
                               "    return ok;\n"
                               "}\n";

} // namespace

bool floor_install(zhost::ScriptObject &js)
{
    if (!nulldevice())
        return false;
    js.enter();
    JSContext *cx = js.context();
    JS_BeginRequest(cx);
    bool ok = JS_DefineFunction(cx, js.global(), "floorcall", floorcall, 1, 0) != nullptr &&
              JS_DefineFunction(cx, js.global(), "floormust", floormust, 1, 0) != nullptr;
    JS_EndRequest(cx);
    return ok && js.eval(kFloorLoop, "floor.js") == 0;
}

long loop_run(zhost::ScriptObject &js, const char *loop, long n)
{
    JSContext *cx = js.context();
    jsval arg = INT_TO_JSVAL((int32_t)n), rval = JSVAL_VOID;
    JS_BeginRequest(cx);
    JSBool ok = JS_CallFunctionName(cx, js.global(), loop, 1, &arg, &rval);
    JS_EndRequest(cx);
    return ok && JSVAL_IS_INT(rval) ? JSVAL_TO_INT(rval) : -1;
}

} // namespace velabench
